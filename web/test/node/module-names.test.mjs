// The runner's reader of a module's name section (web/page/workers/runner/module-names.mjs), on
// modules made here byte by byte: the function names by index, whatever the length of the
// numbers' encoding, the other subsections and custom sections passed over.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {functionNames} from '../../page/workers/runner/module-names.mjs';

// A number as LEB128, unsigned, as the binary format writes it.
function leb(value) {
  const bytes = [];
  do {
    let byte = value & 0x7f;
    value = Math.floor(value / 128);
    if (value) byte |= 0x80;
    bytes.push(byte);
  } while (value);
  return bytes;
}
const utf8 = (text) => [...new TextEncoder().encode(text)];
const sized = (bytes) => [...leb(bytes.length), ...bytes];
const custom = (name, payload) => [0, ...sized([...sized(utf8(name)), ...payload])];
const functions = (entries) => [1, ...sized([...leb(entries.length),
  ...entries.flatMap(([index, name]) => [...leb(index), ...sized(utf8(name))])])];
const module = (...sections) => new WebAssembly.Module(new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, ...sections.flat()]));

test('the names of functions, by index, from the name section alone', () => {
  const cases = [
    {covers: 'no name section', module: module(), names: []},
    {covers: 'names as the linker writes them, demangled',
      module: module(custom('name', functions([[0, 'main'],
        [3, 'operator+(Point const&, double)']]))),
      names: [[0, 'main'], [3, 'operator+(Point const&, double)']]},
    {covers: 'indices and lengths of more than one byte, and a name that is not ASCII',
      module: module(custom('name', functions([[200, 'f'], [70000, 'x'.repeat(300)],
        [5, 'Точка::show()']]))),
      names: [[200, 'f'], [70000, 'x'.repeat(300)], [5, 'Точка::show()']]},
    {covers: 'the module\'s own name and the locals\' names passed over, another section too',
      module: module(custom('producers', [1, 2, 3]), custom('name', [
        0, ...sized(sized(utf8('matrixdemo.wasm'))),
        ...functions([[1, 'Matrix::Matrix(short, short)']]),
        2, ...sized([1, 1, 1, 0, 1, 0x61])])),
      names: [[1, 'Matrix::Matrix(short, short)']]},
  ];
  for (const c of cases) {
    assert.deepEqual([...functionNames(c.module)], c.names, c.covers);
  }
});
