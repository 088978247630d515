// web/page/editor/diagnostics.mjs: clang's messages, each at its file and line.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {diagnosticsOf} from '../../page/editor/diagnostics.mjs';

test('each message of one of the program\'s files, with its line, column and severity', () => {
  const messages = `In file included from matrix/main.cpp:8:
matrix/matrix.h:36:25: error: expected ';' at end of declaration list
   36 |   Matrix(const Matrix& p)
      |                         ^
matrix/main.cpp:30:9: warning: unused variable 'k' [-Wunused-variable]
matrix/main.cpp:31:3: note: candidate function not viable
/usr/include/c++/v1/vector:400:1: error: a system header's
wasm-ld: error: undefined symbol: f()
2 errors generated.
`;
  assert.deepEqual(diagnosticsOf(messages, ['matrix/main.cpp', 'matrix/matrix.h']), [
    {file: 'matrix/matrix.h', line: 36, column: 25, severity: 'error',
      message: 'expected \';\' at end of declaration list'},
    {file: 'matrix/main.cpp', line: 30, column: 9, severity: 'warning',
      message: 'unused variable \'k\' [-Wunused-variable]'},
    {file: 'matrix/main.cpp', line: 31, column: 3, severity: 'info',
      message: 'candidate function not viable'},
  ]);
  assert.deepEqual(diagnosticsOf('', ['a.cpp']), []);
});
