// The rules of roads (tools/roads.mjs), which tools/roads and the page's editor share, under
// node's test runner: how functions are named and which a road shows, which types and files are a
// program's own, how a road's lines are written and read, and the roads made from reports: those
// that tools/roads.py recorded of pointdemo under gdb, and small runs written out here for what
// the programs do not do (a loop, a road too long, the heap, an object of static storage).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {build, signature} from '../tools/roads-cli.mjs';
import {
  RoadBuilder, callsShown, copiedInPlace, formatG, functionName, isTracked, ownTypes,
  parseRoadLine, programFiles, roadLineText, roadsText, shortName, templateArgument, unqualified,
} from '../tools/roads.mjs';

const here = new URL('./', import.meta.url);
const read = (file) => fs.readFileSync(new URL(file, here), 'utf8');

test('functions are named as gdb names them on a native build', () => {
  for (const [raw, locals, name] of [
    ['Matrix::operator+(Matrix const&) const', [], 'Matrix::operator+(Matrix const&) const'],
    ['std::__2::vector<Matrix, std::__2::allocator<Matrix>>::push_back(Matrix const&)', [],
      'std::vector<Matrix, std::allocator<Matrix> >::push_back(Matrix const&)'],
    ['operator<<(std::__2::basic_ostream<char, std::__2::char_traits<char>>&, UsualPoint const&)',
      [], 'operator<<(std::ostream&, UsualPoint const&)'],
    ['operator>>(std::basic_istream<char, std::char_traits<char> >&, Time&)', [],
      'operator>>(std::istream&, Time&)'],
    ['operator>>(std::__2::basic_istream<char, std::__2::char_traits<char>>&, Time&)', [],
      'operator>>(std::istream&, Time&)'],
    ['Box<int> make<int>(int)', [], 'make<int>(int)'],
    ['std::__2::basic_ostream<char, std::__2::char_traits<char>>& operator<<<Box<int>>(std::__2' +
      '::basic_ostream<char, std::__2::char_traits<char>>&, Box<int> const&)', [],
    'operator<<<Box<int> >(std::ostream&, Box<int> const&)'],
    ['Matrix std::__2::move_if_noexcept[abi:ne220000]<Matrix>(Matrix&)', [],
      'std::move_if_noexcept<Matrix>(Matrix&)'],
    ['UsualPoint::operator>>(int) const', [], 'UsualPoint::operator>>(int) const'],
    ['main::Local::operator+(main::Local const&) const', ['Local'],
      'Local::operator+(Local const&) const'],
    ['main()::Local::Local(int)', ['Local'], 'Local::Local(int)'],
    ['Money::operator bool() const', [], 'Money::operator bool() const'],
  ]) {
    assert.equal(functionName(raw, locals), name, raw);
  }
});

test('a road shows the members of the program\'s types and the operators that take them', () => {
  const types = ['Matrix', 'geo::Vec', 'Box<int>', '(anonymous namespace)::Hidden', 'Local'];
  for (const [name, tracked] of [
    ['Matrix::Matrix(short, short)', true],
    ['Matrix::~Matrix()', true],
    ['geo::Vec::operator+(geo::Vec const&) const', true],
    ['geo::operator*(geo::Vec const&, int)', true],
    ['operator==(Box<int> const&, Box<int> const&)', true],
    ['(anonymous namespace)::Hidden::operator-() const', true],
    ['Local::operator+(Local const&) const', true],
    ['operator+(short, Matrix const&)', true],
    ['Matrix::operator bool() const', true],
    // Not an operator, not a member: a function of one's own.
    ['twice(Matrix const&)', false],
    // Another type whose name holds one of them.
    ['operator+(Matrix2 const&, int)', false],
    ['operator+(Vec const&, int)', false],
    // The standard library's operators, and its members.
    ['std::operator==<Matrix>(std::vector<Matrix, std::allocator<Matrix> > const&, std::vector<' +
      'Matrix, std::allocator<Matrix> > const&)', false],
    ['std::vector<Matrix, std::allocator<Matrix> >::push_back(Matrix const&)', false],
    ['product::multiply(short const* const*, short, short, short const* const*, short, short**)',
      false],
  ]) {
    assert.equal(isTracked(name, types), tracked, name);
  }
  assert.equal(unqualified('geo::Vec::operator-() const', types), 'operator-() const');
  assert.equal(shortName('Box<int>::operator()(int) const', types), 'operator()');
  assert.equal(shortName('operator<<(std::ostream&, Box<int> const&)', types), 'operator<<');
});

test('the program\'s own files are main\'s and the headers it includes, not the others\'', () => {
  const files = {
    'm/main.cpp': '#include <vector>\n#include "a.h"\n  #  include "b.h"\n',
    'm/a.h': '#pragma once\n#include "../lib/c.h"\n#include "a.h"\n',
    'inc/b.h': '#include "kernel.h"\n',
    'lib/c.h': '',
    'lib/kernel.h': '',
    'lib/c.cpp': '#include "c.h"\n#include "private.h"\n',
    'lib/private.h': '',
  };
  const text = (f) => files[f] ?? null;
  // b.h is not beside main: it is found among the known files by the end of its path.
  assert.deepEqual(programFiles('m/main.cpp', text, Object.keys(files)),
      ['m/main.cpp', 'm/a.h', 'inc/b.h', 'lib/c.h', 'lib/kernel.h']);
  assert.deepEqual(programFiles('m/none.cpp', text, Object.keys(files)), ['m/none.cpp']);
  const own = programFiles('m/main.cpp', text, Object.keys(files));
  assert.deepEqual(ownTypes([
    {name: 'A', file: 'm/a.h'}, {name: 'A', file: './m/a.h'}, {name: 'Private', file:
      'lib/private.h'}, {name: 'std::vector<int, std::allocator<int> >', file: '/usr/include/c++/' +
      '12/bits/stl_vector.h'}, {name: '$_0', file: 'm/main.cpp'}, {name: 'main()::{lambda()#1}',
      file: 'm/main.cpp'}, {name: 'Local', file: 'm/main.cpp'},
  ], own), ['A', 'Local']);
});

test('a type whose copies are no function, and a template\'s first argument', () => {
  assert.deepEqual(copiedInPlace(['Point', 'Matrix', 'geo::Vec', 'Box<int>'], [
    'Matrix::Matrix(Matrix const&)', 'Box<int>::Box(Box<int> const&)',
    'Point::Point(double, double)',
  ]), ['Point', 'geo::Vec']);
  assert.equal(templateArgument('std::vector<Matrix, std::allocator<Matrix> >'), 'Matrix');
  assert.equal(templateArgument('std::vector<Box<int>, std::allocator<Box<int> > >'), 'Box<int>');
  assert.equal(templateArgument('Matrix'), null);
});

test('numbers are written as C\'s %g writes them', () => {
  for (const [value, text] of [[0, '0'], [-0, '-0'], [1, '1'], [2.5, '2.5'], [-1.25, '-1.25'],
    [1 / 3, '0.333333'], [123456, '123456'], [1234567, '1.23457e+06'], [0.0001, '0.0001'],
    [0.00001, '1e-05'], [Infinity, 'inf'], [-Infinity, '-inf'], [NaN, 'nan']]) {
    assert.equal(formatG(value), text, String(value));
  }
});

test('a road\'s lines read as tools/roads writes them, and back, for every golden road', () => {
  const folder = new URL('golden/', here);
  for (const file of fs.readdirSync(folder).filter((f) => f.endsWith('.roads'))) {
    for (const line of fs.readFileSync(new URL(file, folder), 'utf8').split('\n')) {
      if (!line.startsWith(' ')) continue;
      assert.equal(roadLineText(parseRoadLine(line)), line, `${file}: ${line}`);
    }
  }
  assert.deepEqual(parseRoadLine('    Matrix::Matrix(short, short)  this=c (also r of ' +
    'operator+)  n0=2'), {depth: 2, function: 'Matrix::Matrix(short, short)',
    args: [['this', 'c (also r of operator+)'], ['n0', '2']]});
  assert.deepEqual(parseRoadLine('  afterwards p1 = (2, 3)'), {depth: 1,
    text: 'afterwards p1 = (2, 3)'});
});

test('gdb\'s declarations of functions give their signatures', () => {
  for (const [declaration, name] of [
    ['Matrix Matrix::operator+(Matrix const&) const', 'Matrix::operator+(Matrix const&) const'],
    ['void Matrix::Matrix(short, short)', 'Matrix::Matrix(short, short)'],
    ['int16_t *Matrix::operator[](short)', 'Matrix::operator[](short)'],
    ['bool Money::operator bool() const', 'Money::operator bool() const'],
    ['static (anonymous namespace)::Hidden (anonymous namespace)::Hidden::operator-() const',
      '(anonymous namespace)::Hidden::operator-() const'],
    ['std::vector<int, std::allocator<int> > f(std::vector<int, std::allocator<int> >)',
      'f(std::vector<int, std::allocator<int> >)'],
    ['geo::Vec geo::operator*(geo::Vec const&, int)', 'geo::operator*(geo::Vec const&, int)'],
    ['std::ostream &operator<<(std::ostream&, UsualPoint const&)',
      'operator<<(std::ostream&, UsualPoint const&)'],
    ['int x', null],
  ]) {
    assert.equal(signature(declaration), name, declaration);
  }
});

test('the reports that tools/roads.py recorded of pointdemo give its golden roads', () => {
  assert.equal(build(read('fixtures/pointdemo.reports')).text, read('golden/pointdemo.roads'));
});

// A run written out: main's statements, one a line from line 1, and the reports of its calls.
const statements = (...texts) => texts.map((text, i) => ({first: i + 1, last: i + 1, text}));
const main = (objects = []) => ({function: 'main()', sp: 1000, end: 2000, objects});
const object = (name, address) => ({name, address});
const callOf = (fn, sp, args) => ({function: fn, sp, args});
const self = (address) => ({name: 'this', address});

test('each run of a statement has a road of its own, and a road too long is cut', () => {
  const s = statements('for (;;) {', 'a += b;', '}');
  const builder = new RoadBuilder({statements: s, types: ['M'],
    tracked: ['M::operator+=(M const&)']});
  const a = object('a', 1500);
  const b = object('b', 1400);
  for (let run = 0; run < 2; ++run) {
    builder.statementStarts(1, []);
    for (let call = 0; call < callsShown + 5; ++call) {
      builder.call({line: 2, frames: [main([a, b])], callee: callOf('M::operator+=(M const&)',
        900, [self(1500), {name: 'p', address: 1400}])});
    }
  }
  const roads = builder.roads();
  assert.equal(roads.length, 2);
  for (const road of roads) {
    assert.equal(road.text, 'a += b;');
    assert.equal(road.lines.length, callsShown + 1);
    assert.deepEqual(road.lines.at(-1), {depth: 1, text: '(5 more calls left out)'});
  }
  const kept = new RoadBuilder({statements: s, types: ['M'], tracked: ['M::operator+=(M const&)'],
    lines: 3});
  kept.statementStarts(1, []);
  for (let call = 0; call < 5; ++call) {
    kept.call({line: 2, frames: [main([a, b])], callee: callOf('M::operator+=(M const&)', 900,
      [self(1500)])});
  }
  assert.equal(kept.roads()[0].lines.length, 3);
  assert.ok(kept.cut);
});

test('objects are named by where they are: main, a running call, the heap, static storage', () => {
  const s = statements('M c = a + b;', 'delete p;', 'p = new M;', 'std::cout << a;');
  const tracked = ['M::operator+(M const&) const', 'M::M()', 'M::~M()',
    'operator<<(std::ostream&, M const&)'];
  const builder = new RoadBuilder({statements: s, types: ['M'], tracked});
  const locals = [object('a', 1900), object('b', 1800), object('c', 1700)];
  // operator+ builds its result r in c, main's: c (also r of operator+).
  const plus = {function: 'M::operator+(M const&) const', sp: 900, end: 1000,
    objects: [object('r', 1700)]};
  builder.statementStarts(0, []);
  builder.call({line: 1, frames: [main(locals)], callee: callOf(plus.function, 900,
    [self(1900), {name: 'p', address: 1800}])});
  builder.call({line: 1, frames: [plus, main(locals)], callee: callOf('M::M()', 800,
    [self(1700)])});
  // A temporary of operator+ itself, in its frame.
  builder.call({line: 1, frames: [plus, main(locals)], callee: callOf('M::M()', 800,
    [self(950)])});
  builder.statementStarts(1, []);
  builder.call({line: 2, frames: [main(locals)], callee: callOf('M::~M()', 900, [self(5000)])});
  builder.statementStarts(2, []);
  builder.call({line: 3, frames: [main(locals)], callee: callOf('M::M()', 900, [self(5000)])});
  builder.statementStarts(3, []);
  builder.call({line: 4, frames: [main(locals)], callee: callOf(tracked[3], 900,
    [{name: 'out', address: 7000, static: 'std::cout'}, {name: 'p', address: 1900}])});
  assert.equal(roadsText(builder.roads()), `M c = a + b;
  M::operator+(M const&) const  this=a  p=b
    M::M()  this=c (also r of operator+)
    M::M()  this=temporary 1 in operator+
delete p;
  M::~M()  this=heap object 1
p = new M;
  M::M()  this=heap object 2
std::cout << a;
  operator<<(std::ostream&, M const&)  out=std::cout  p=a
`);
});

test('afterwards: what a statement left in main\'s locals without a call', () => {
  const s = statements('P p{1, 2};', 'bool same = p == q;', 'v.push_back(m);', 'return 0;');
  const builder = new RoadBuilder({statements: s, types: ['P', 'M'], tracked: ['M::M(M const&)']});
  const locals = (x) => [
    {name: 'p', line: 1, depth: 0, type: 'P', fields: [['float', x], ['int', '2']]},
    {name: 'same', line: 2, depth: 0, bool: x > 1},
    {name: 'v', line: 0, depth: 0, type: 'std::vector<M, std::allocator<M> >', fields: null,
      vector: x > 1 ? [4000] : []},
    {name: 'm', line: 0, depth: 0, type: 'M', fields: [['int', '1']]},
  ];
  builder.statementStarts(0, []);
  builder.statementStarts(1, locals(1));
  builder.statementStarts(2, locals(1));
  builder.statementStarts(3, locals(2.5));
  assert.equal(roadsText(builder.roads()), `P p{1, 2};
  afterwards p = (1, 2), v = {}
bool same = p == q;
  afterwards same = false
v.push_back(m);
  afterwards p = (2.5, 2), same = true, v = {heap object 1}
`);
});
