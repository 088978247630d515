// The runner's tracer (web/page/workers/runner/tracer.mjs) on reports that a run of
// fixtures/small.cpp makes: its hooks called as the instrumented program calls them, on a memory
// that holds what they point to, and the roads it makes of them by tools/roads.mjs's rules; and
// an exception that ends a frame, which reports no leaving, caught in main.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {roadsText} from '../../../tools/roads.mjs';
import {mainStatements} from '../../../tools/statements.mjs';
import {Tracer} from '../../page/workers/runner/tracer.mjs';

const source = fs.readFileSync(new URL('fixtures/small.cpp', import.meta.url), 'utf8');

// A memory of 64 KiB whose top is the top of the stack, with the descriptions that the
// instrumentation's constants hold at addresses from 1000.
function memory(descriptions) {
  const buffer = new ArrayBuffer(1 << 16);
  const at = {};
  let next = 1000;
  for (const [name, description] of Object.entries(descriptions)) {
    const bytes = new TextEncoder().encode(`${JSON.stringify(description)}\0`);
    new Uint8Array(buffer).set(bytes, next);
    at[name] = next;
    next += bytes.length;
  }
  return {buffer, at, view: new DataView(buffer)};
}

// A tracer of small.cpp's run, whose module names main and Vec's operator+, attached to `buffer`.
function smallTracer(buffer) {
  const tracer = new Tracer({statements: mainStatements(source),
    names: new Map([[1, 'main'], [2, 'Vec::operator+(Vec const&) const']]),
    main: 'src/small.cpp', files: {'src/small.cpp': source},
    units: [{types: [{name: 'Vec', file: 'src/small.cpp'}], locals: []}], lines: 100});
  tracer.attach({exports: {memory: {buffer}, __indirect_function_table: {get: (i) =>
    ({name: String(i)})}, __stack_pointer: {value: 65536}}});
  return {tracer, hook: tracer.imports()};
}

test('the roads of a run, a call nested in main\'s statement and the values it left', () => {
  const vec = {kind: 'struct', type: 'Vec', fields: [['x', 'i32', 0], ['y', 'f64', 8]],
    vector: null};
  const {buffer, at, view} = memory({
    a: {name: 'a', ...vec, line: 8, block: 0, depth: 0},
    b: {name: 'b', ...vec, line: 10, block: 9, depth: 1},
    same: {name: 'same', kind: 'bool', type: 'bool', line: 12, block: 0, depth: 0},
    self: {name: 'this', kind: 'pointer'},
    p: {name: 'p', kind: 'ref'},
  });
  const {tracer, hook} = smallTracer(buffer);
  const [a, b, same] = [60016, 60032, 60048];
  hook.enter(1, 60000, 1);
  hook.local(at.a, a);
  hook.local(at.b, b);
  hook.local(at.same, same);
  hook.entered();
  hook.statement(0);
  view.setInt32(a, 1, true);
  view.setFloat64(a + 8, 2, true);
  hook.statement(2);
  hook.line(10);
  hook.enter(2, 59900, 0);
  hook.arg_ptr(at.self, a);
  hook.arg_ptr(at.p, a);
  hook.entered();
  hook.leave();
  view.setInt32(b, 2, true);
  view.setFloat64(b + 8, 4, true);
  // b's block has closed: its value is not shown.
  hook.statement(4);
  view.setUint8(same, 1);
  hook.statement(5);
  hook.leave();
  assert.equal(tracer.error, null);
  const {roads, cut, libraryOrders} = tracer.result();
  assert.equal(roadsText(roads), `Vec a{1, 2.0};
  afterwards a = (1, 2)
Vec b = a + a;
  Vec::operator+(Vec const&) const  this=a  p=a
bool same = a.x == 1;
  afterwards same = true
`);
  assert.deepEqual(roads.map((r) => r.index), [0, 2, 4]);
  assert.equal(cut, false);
  assert.deepEqual(libraryOrders, []);
});

test('a report the tracer cannot read stops the roads, and only them', () => {
  const tracer = new Tracer({statements: mainStatements(source), names: new Map(),
    main: 'src/small.cpp', files: {}, units: [], lines: 100});
  tracer.attach({exports: {memory: {buffer: new ArrayBuffer(1 << 16)},
    __indirect_function_table: {get: () => null}, __stack_pointer: {value: 65536}}});
  const hook = tracer.imports();
  hook.enter(1, 60000, 1);
  hook.local(0, 60016);
  assert.match(tracer.error, /JSON/);
  hook.statement(0);
  assert.deepEqual(tracer.result().roads, []);
});

test('the frames that an exception ended are dropped where a handler of main reports it', () => {
  const {buffer, at} = memory({
    a: {name: 'a', kind: 'struct', type: 'Vec', fields: [['x', 'i32', 0], ['y', 'f64', 8]],
      vector: null, line: 8, block: 0, depth: 0},
    self: {name: 'this', kind: 'pointer'},
    p: {name: 'p', kind: 'ref'},
  });
  const {tracer, hook} = smallTracer(buffer);
  const a = 60016;
  const plus = () => {
    hook.line(10);
    hook.enter(2, 59900, 0);
    hook.arg_ptr(at.self, a);
    hook.arg_ptr(at.p, a);
    hook.entered();
  };
  hook.enter(1, 60000, 1);
  hook.local(at.a, a);
  hook.entered();
  hook.statement(2);
  plus();  // it throws, and reports no leaving
  hook.unwound(1, 60000);
  plus();
  hook.leave();
  assert.equal(tracer.error, null);
  assert.equal(roadsText(tracer.result().roads), `Vec b = a + a;
  Vec::operator+(Vec const&) const  this=a  p=a
  Vec::operator+(Vec const&) const  this=a  p=a
`);
});

test('allocations are counted for the first run of each statement, and only there', () => {
  const {buffer} = memory({});
  const {tracer, hook} = smallTracer(buffer);
  hook.allocate();  // before main: the library's own, of no statement
  hook.enter(1, 60000, 1);
  hook.entered();
  hook.statement(0);
  hook.statement(2);
  hook.allocate();
  hook.enter(2, 59900, 0);  // inside a function that the statement calls, too
  hook.allocate();
  hook.leave();
  hook.statement(4);
  // The second run of a statement, in a loop, is not its first.
  hook.statement(2);
  hook.allocate();
  hook.statement(5);
  hook.leave();
  assert.deepEqual(tracer.result().allocations, {'Vec a{1, 2.0};': 0, 'Vec b = a + a;': 2,
    'bool same = a.x == 1;': 0, 'return same ? 0 : 1;': 0});
});
