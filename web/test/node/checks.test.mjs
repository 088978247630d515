// web/shared/checks.mjs, the checks of exercises, on golden roads read as tools/roads wrote them:
// what each kind of check passes and fails, and what it says when it fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

import {parseRoadLine} from '../../../tools/roads.mjs';
import {readRoads} from '../../../tools/statements.mjs';
import {describe, evaluate} from '../../shared/checks.mjs';

const roadsOf = (name) => readRoads(fs.readFileSync(new URL(`../../../tests/golden/${name}.roads`,
    import.meta.url), 'utf8'), name).map((r, index) => ({text: r.text, index,
  lines: r.road.map(parseRoadLine)}));
const run = (name, more = {}) => ({built: true, messages: '', status: 0, roads: roadsOf(name),
  ...more});

test('each check of roads passes where the road holds it, and says what it saw where not', () => {
  const bill = 'Money bill = price + tip;';
  const cases = [
    [{calls: 'operator+=', statement: bill}, null],
    [{calls: 'operator+=', statement: bill, inside: 'operator+'}, null],
    [{calls: 'Money::operator+=(Money const&)', statement: bill, times: 1}, null],
    [{calls: 'operator+=', statement: bill, times: 2},
      '`Money bill = price + tip;` calls operator+= once; the check wants twice.'],
    [{calls: 'operator*=', statement: bill}, '`Money bill = price + tip;` does not call ' +
      'operator*=; it calls operator+(Money const&, Money const&), Money::operator+=(Money ' +
      'const&).'],
    [{calls: 'operator+=', statement: 'bill += tip;', inside: 'operator+'},
      '`bill += tip;` calls operator+=, but not inside operator+: from the statement itself.'],
    [{notCalls: 'operator*', statement: bill}, null],
    [{notCalls: 'operator+=', statement: bill},
      '`Money bill = price + tip;` calls operator+= (once); the check wants it not called.'],
    [{names: 'r of operator+', statement: bill}, null],
    [{names: 'temporary 1', statement: bill}, 'No object of `Money bill = price + tip;`\'s road ' +
      'is named "temporary 1"; its objects are price, tip, r of operator+.'],
    [{calls: 'operator+', statement: 'return 0;'}, '`return 0;` ran nothing that a road shows, ' +
      'or did not run: the check wants it to run.'],
  ];
  for (const [check, says] of cases) {
    const [result] = evaluate([check], run('mytype'));
    assert.equal(result.says, says, JSON.stringify(check));
    assert.equal(result.passed, says === null);
  }
});

test('a value left is read from the afterwards line, each value whole', () => {
  for (const [check, says] of [
    [{leaves: 'failed = true', statement: 'const bool failed = in.fail();'}, null],
    [{leaves: 'failed = false', statement: 'const bool failed = in.fail();'},
      '`const bool failed = in.fail();` leaves failed = true; the check wants failed = false.'],
    [{leaves: 't = (7, 5)', statement: 'const bool read = static_cast<bool>(in >> t);'}, null],
    [{leaves: 'read = true', statement: 'const bool read = static_cast<bool>(in >> t);'}, null],
    [{leaves: 't = (7', statement: 'const bool read = static_cast<bool>(in >> t);'},
      '`const bool read = static_cast<bool>(in >> t);` leaves t = (7, 5), read = true; the ' +
      'check wants t = (7.'],
  ]) {
    assert.equal(evaluate([check], run('input'))[0].says, says, JSON.stringify(check));
  }
  // The second read of input's main, which fails, leaves t as it was: its road has no values.
  const failing = run('input');
  const [second] = evaluate([{leaves: 't = (9, 30)', statement: 'in >> t;'}],
      {...failing, roads: failing.roads.filter((r) => r.text === 'in >> t;').slice(1)});
  assert.equal(second.says, '`in >> t;` leaves no value that a road shows; the check wants ' +
    't = (9, 30).');
});

test('copies and moves are counted by their constructors', () => {
  for (const [check, says] of [
    [{copies: 1, statement: 'Matrix f = c;'}, null],
    [{copies: 1, statement: 'Matrix f = c;', of: 'Matrix'}, null],
    [{copies: 0, statement: 'Matrix f = c;'},
      '`Matrix f = c;` makes 1 copy; the check wants 0.'],
    [{moves: 1, statement: 'Matrix g = std::move(f);'}, null],
    [{copies: 0, statement: 'Matrix g = std::move(f);'}, null],
    [{moves: 0, statement: 'f = a;'}, null],
  ]) {
    assert.equal(evaluate([check], run('matrixcopies'))[0].says, says, JSON.stringify(check));
  }
});

test('whether it builds, how it ends, and what it allocates', () => {
  const refused = {built: false, status: null, roads: [], messages: 'm.cpp:3:5: error: no ' +
    'viable conversion from \'int\' to \'Money\'\n'};
  const said = (check, result) => evaluate([check], result)[0].says;
  assert.equal(said({builds: true}, run('mytype')), null);
  assert.equal(said({builds: false}, refused), null);
  assert.equal(said({builds: false, error: 'no viable conversion'}, refused), null);
  assert.equal(said({builds: false, error: 'ambiguous'}, refused), 'The compiler refuses it, ' +
    'but not with "ambiguous": no viable conversion from \'int\' to \'Money\'');
  assert.equal(said({builds: true}, refused), 'It does not build; the check wants it to: no ' +
    'viable conversion from \'int\' to \'Money\'');
  assert.equal(said({builds: false}, run('mytype')),
      'It builds; the check wants the compiler to refuse it.');
  assert.equal(said({calls: 'f', statement: 'x;'}, refused),
      'It does not build, so this is not checked: `x;` calls f.');
  assert.equal(said({exits: 0}, run('mytype')), null);
  assert.equal(said({exits: 0}, run('mytype', {status: 3})),
      'It exits with status 3; the check wants 0.');
  const counted = run('mytype', {allocations: {'Money bill = price + tip;': 0}});
  assert.equal(said({allocations: 0, statement: 'Money bill = price + tip;'}, counted), null);
  assert.equal(said({allocations: 1, statement: 'Money bill = price + tip;'}, counted),
      '`Money bill = price + tip;` allocates 0 times; the check wants once.');
});

test('what each kind of check wants, as the list of an exercise\'s checks says it', () => {
  const bill = 'Money bill = price + tip;';
  for (const [check, says] of [
    [{calls: 'operator+=', statement: bill, inside: 'operator+'},
      '`Money bill = price + tip;` calls operator+= inside operator+.'],
    [{calls: 'operator+=', statement: bill, times: 2},
      '`Money bill = price + tip;` calls operator+=, twice.'],
    [{notCalls: 'operator=', statement: 'x = x;'}, '`x = x;` does not call operator=.'],
    [{copies: 0, statement: '++p;'}, '`++p;` makes 0 copies.'],
    [{moves: 1, statement: 'v.push_back(m);', of: 'Matrix'},
      '`v.push_back(m);` makes 1 move of Matrix.'],
    [{names: 'bill (also r of operator+)', statement: bill},
      'An object of `Money bill = price + tip;`\'s road is named "bill (also r of operator+)".'],
    [{allocations: 3, statement: 'Matrix m = a + b;'}, '`Matrix m = a + b;` allocates 3 times.'],
    [{builds: true}, 'It builds.'],
    [{builds: false, error: 'no viable conversion'},
      'The compiler refuses it, saying "no viable conversion".'],
    [{exits: 0}, 'It exits with status 0.'],
  ]) assert.equal(describe(check), says);
});
