// The table of edited statements that the page test builds and runs in the page and holds to
// the roads that tools/roads writes under gdb for the same edits, built natively at the same
// time: each a program or example of programs.json, the statements added to its main after one
// of its statements, and the functions defined before main, if any. `order` says where the
// language leaves the order of the calls of the statements added to the compiler, and g++'s
// road may differ from the page's: there the page must say so beside the road, and the test
// holds the page's road to that of clang++ under gdb instead. `error` is the start of the
// message of a statement that does not build: the page shows it, at its line.
export const edits = [
  {covers: 'a chain of plain operators, the guide\'s worked example', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['const Matrix f = b + a + a;']},
  {covers: 'a temporary on each side of an operator', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['const Matrix g = (a + b) * (c - d);'],
    order: true},
  {covers: 'a chain of products, one by a number', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['const Matrix h = a * b * 2;']},
  {covers: 'an in-place product on itself', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['a *= a;']},
  {covers: 'an in-place sum with a temporary of itself', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['b += b * b;']},
  {covers: 'a plain result moved into an existing matrix', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['d = a - b;']},
  {covers: 'a function of one\'s own that returns a result', program: 'matrixdemo',
    define: ['Matrix twice(const Matrix& m) { return m + m; }', ''],
    after: 'e.show(caption("E=A*B"));', add: ['const Matrix t = twice(a);']},
  {covers: 'a statement that runs again, in a loop', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['for (int i = 0; i < 2; ++i) d += a;']},
  {covers: 'an operator that is not found: a number first', program: 'matrixdemo',
    after: 'e.show(caption("E=A*B"));', add: ['const Matrix k = 1 - a;'],
    error: 'error: invalid operands to binary expression'},
  {covers: 'a plain result, then a move of it into a new matrix', program: 'matrixcopies',
    after: 'const Matrix c = b + a;', add: ['Matrix m = a + b;', 'Matrix n = std::move(m);']},
  {covers: 'a heap object destroyed, and another built where it was, under a number of its own',
    program: 'matrixcopies', after: 'const Matrix c = b + a;',
    add: ['Matrix* fresh = new Matrix(1, 1);', 'delete fresh;', 'fresh = new Matrix(1, 1);',
      'delete fresh;']},
  {covers: 'a copy assignment to itself', program: 'matrixcopies',
    after: 'const Matrix c = b + a;', add: ['a = a;']},
  {covers: 'a move assignment to itself', program: 'matrixcopies',
    after: 'const Matrix c = b + a;', add: ['a = std::move(a);']},
  {covers: 'the prefix form, which returns a copy', program: 'pointdemo',
    after: 'p3.show(caption("-(1,-4)"));', add: ['Point p4 = ++p1;']},
  {covers: 'the postfix form', program: 'pointdemo',
    after: 'p3.show(caption("-(1,-4)"));', add: ['Point p5 = p1--;']},
  {covers: 'a prefix and a postfix step as the operands of one operator', program: 'pointdemo',
    after: 'p3.show(caption("-(1,-4)"));', add: ['p2 = ++p1 + p1++;'], order: true},
  {covers: 'the negation of a sum', program: 'pointdemo',
    after: 'p3.show(caption("-(1,-4)"));', add: ['const Point p6 = -(p1 + p2);']},
  {covers: 'an operator that Point does not have', program: 'pointdemo',
    after: 'p3.show(caption("-(1,-4)"));', add: ['const Point p7 = origin * p1;'],
    error: 'error: invalid operands to binary expression'},
  {covers: 'the usual prefix form, stepped twice', program: 'usualpoint',
    after: 'p1.show(caption("p1"));', add: ['++(++p1);']},
  {covers: 'the usual number first', program: 'usualpoint',
    after: 'p1.show(caption("p1"));', add: ['const UsualPoint r = 1.0 + p1;']},
  {covers: 'a temporary that initialises, which is never moved, even without elision',
    program: 'noelide', after: 'const Matrix c = b + a;', add: ['const Matrix e = Matrix(2, 2);']},
  {covers: 'a chain without elision', program: 'noelide', after: 'const Matrix c = b + a;',
    add: ['const Matrix f = a + b + c;']},
];

// `source` with `edit` made: its statements added after the line of the statement it names,
// at that line's indentation, and its definitions before the line that starts main.
export function applyEdit(source, edit) {
  const lines = source.split('\n');
  const after = lines.findIndex((line) => line.trim() === edit.after);
  if (after === -1) throw new Error(`no line '${edit.after}' to add after`);
  const indent = /^ */.exec(lines[after])[0];
  lines.splice(after + 1, 0, ...edit.add.map((line) => indent + line));
  if (edit.define) {
    const main = lines.findIndex((line) => /^int main\(/.test(line));
    lines.splice(main, 0, ...edit.define);
  }
  return lines.join('\n');
}

// The table of edits of a program's other files, each a change of the texts of some of its files
// (`replace`, by path, pairs of a text and what it becomes): the page builds each file it
// changes, and each that includes a header it changes, again; its roads must be those of
// tools/roads under gdb for the same files. `error` is the start of the compiler's message for a
// change that does not build, at the line of `at` in the file `in`, which the page shows in that
// file's tab; `compiled`, the sources that the page compiles again.
export const fileEdits = [
  {covers: 'the usual prefix form in point.h and point.cpp, which returns the operand itself',
    program: 'pointdemo', replace: {
      'point/point.h': [['friend Point operator++(Point& p);',
        'friend Point& operator++(Point& p);']],
      'point/point.cpp': [['Point operator++(Point& p) {', 'Point& operator++(Point& p) {']],
    }, compiled: ['point/main.cpp', 'point/point.cpp']},
  {covers: 'the move constructor taken away from matrix.h and matrix.cpp: copies instead',
    program: 'matrixcopies', replace: {
      'matrix/matrix.h': [['  Matrix(Matrix&& p) noexcept;\n', '']],
      'matrix/matrix.cpp': [['Matrix::Matrix(Matrix&& p) noexcept\n' +
        '    : c(std::exchange(p.c, nullptr)), n(std::exchange(p.n, 0)), m(std::exchange(p.m, ' +
        '0)) {}\n', '']],
    }, compiled: ['examples/matrixcopies.cpp', 'matrix/matrix.cpp']},
  {covers: 'a header that no longer builds: the error at its line, in its tab',
    program: 'matrixdemo', replace: {
      'matrix/matrix.h': [['  Matrix(const Matrix& p);', '  Matrix(const Matrix& p)']],
    }, error: 'error: expected', in: 'matrix/matrix.h', at: '  Matrix(const Matrix& p)'},
];

// The files of `manifest` that `edit` changes, as they are then.
export function applyFileEdit(manifest, edit) {
  return Object.fromEntries(Object.entries(edit.replace).map(([file, pairs]) => {
    let text = manifest.files[file];
    if (text === undefined) throw new Error(`${manifest.name} has no file ${file} to edit`);
    for (const [from, to] of pairs) {
      if (!text.includes(from)) throw new Error(`${file} has no '${from}' to replace`);
      text = text.replace(from, to);
    }
    return [file, text];
  }));
}
