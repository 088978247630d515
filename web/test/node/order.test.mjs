// web/page/editor/order.mjs on statements as tools/statements.mjs gives them: what each leaves to
// the compiler, with @lezer/cpp from the editor's npm packages, whose folder OPDEMO_EDITOR_NPM
// names.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {test} from 'node:test';

import {unsequencedIn} from '../../page/editor/order.mjs';

const npm = process.env.OPDEMO_EDITOR_NPM;
if (!npm) throw new Error('OPDEMO_EDITOR_NPM names no folder of the editor\'s npm packages');
const {parser} = createRequire(`${npm}/`)('@lezer/cpp');

const operands = (op, a, b) => ({what: `the operands of ${op}`, operands: [a, b]});
const call = (a, b) => ({what: 'the arguments of a call', operands: [a, b]});

const cases = {
  'the operands of the operators that C++17 leaves unsequenced': [
    ['bool x = a + b < c + d;', operands('<', 'a + b', 'c + d')],
    ['bool x = f() > g();', operands('>', 'f()', 'g()')],
    ['x = f() > g();', operands('>', 'f()', 'g()')],
    ['ok = a < b && f() > g();', operands('>', 'f()', 'g()')],
    ['ok = a + f() == b > g();', operands('==', 'a + f()', 'b > g()')],
    ['x = f<int>(a) > g();', operands('>', 'f<int>(a)', 'g()')],
    ['const Matrix g = (a + b) * (c - d);', operands('*', '(a + b)', '(c - d)')],
    ['p2 = ++p1 + p1++;', operands('+', '++p1', 'p1++')],
    ['x = f() - -g();', operands('-', 'f()', '-g()')],
    ['x = f() / g() % h();', operands('/', 'f()', 'g()')],
    ['x = a % f() % g();', operands('%', 'a % f()', 'g()')],
    ['x = f() <= g();', operands('<=', 'f()', 'g()')],
    ['x = f() >= g();', operands('>=', 'f()', 'g()')],
    ['x = f() != g();', operands('!=', 'f()', 'g()')],
    ['auto x = f() <=> g();', operands('<=>', 'f()', 'g()')],
    ['x = f() & g();', operands('&', 'f()', 'g()')],
    ['x = f() | g();', operands('|', 'f()', 'g()')],
    ['const Matrix m = (a ^ 2) ^ (b ^ 2);', operands('^', '(a ^ 2)', '(b ^ 2)')],
    ['x = f().a + g().b;', operands('+', 'f().a', 'g().b')],
    ['x = *p + *q;', operands('+', '*p', '*q')],
    ['x = Point(1, 2) + -q;', operands('+', 'Point(1, 2)', '-q')],
    ['out << p++ + q++;', operands('+', 'p++', 'q++')],
  ],
  'operands that call nothing: names, literals, members of names': [
    ['const Matrix f = b + a + a;', null],
    ['x = 1 + 2.0 * \'c\';', null],
    ['x = (a) + (b);', null],
    ['x = p.x + q->y;', null],
    ['const Matrix cube = a ^ 2 + 1;', null],
    ['x = sizeof(a) + f();', null],
  ],
  'the operators that C++17 orders': [
    ['std::cout << f() << g();', null],
    ['x = f() >> g();', null],
    ['f() = g();', null],
    ['a += f() * b;', null],
    ['x <<= f();', null],
    ['ok = f() && g();', null],
    ['ok = f() || g();', null],
    ['f(), g();', null],
    ['v[f()][g()] = h();', null],
    ['x = f() ? g() : h();', null],
  ],
  'calls: the arguments, not the function before them': [
    ['f(g(), h());', call('g()', 'h()')],
    ['x = f(a + b, c - d);', call('a + b', 'c - d')],
    ['x = f(a + b, c);', null],
    ['f().g(h());', null],
    ['f(g())(h());', null],
    ['operator<<(operator<<(std::cout, p), q) << \'\\n\';', null],
    ['x = std::max<int>(f(), g());', call('f()', 'g()')],
    ['Matrix* m = new Matrix(a + b, c - d);', call('a + b', 'c - d')],
    ['Matrix* m = new Matrix{a + b, c - d};', null],
    ['x = Matrix(a + b, c - d);', call('a + b', 'c - d')],
    ['x = Matrix{a + b, c - d};', null],
  ],
  'declarations: their initializers, braced ones in order': [
    ['Matrix r{a + b, c - d};', null],
    ['Matrix r(a + b, c - d);', call('a + b', 'c - d')],
    ['const Point p3 = -Point(1.0, -4.0);', null],
    ['int a = f(), b = g() + h();', operands('+', 'g()', 'h()')],
    ['Matrix r(a, b);', null],
  ],
  'the innermost pair first, then the outer': [
    ['x = f(g() + h(), k());', operands('+', 'g()', 'h()')],
    ['x = f(g(a + b), h(c * d));', call('g(a + b)', 'h(c * d)')],
    ['x = (f() + g()) * h();', operands('+', 'f()', 'g()')],
    ['x = [&] { return f() + g(); };', null],
  ],
  'return, and the headers of if and for left to the statement they control': [
    ['return f() + g();', operands('+', 'f()', 'g()')],
    ['return a + b;', null],
    ['if (f() + g() > 0) {', null],
    ['if (f() + g()) x = h() * k();', operands('*', 'h()', 'k()')],
    ['while (f() < g()) x = -a + -b;', operands('+', '-a', '-b')],
    ['for (int i = f() + g(); i < h() + k(); ++i) d += a;', null],
    ['for (int i = 0; i < 2; ++i) d = a * b + c * d;', operands('+', 'a * b', 'c * d')],
    ['}', null],
  ],
  // @lezer/cpp reads neither .* nor ->*, nor so a statement that has one.
  'statements that do not parse': [
    ['x = (a.*p)(f(), g());', null],
    ['x = a->*p + f() * g();', null],
    ['int @ x = f() + g();', null],
    ['x = (f() + g();', null],
    ['', null],
  ],
};

for (const [group, rows] of Object.entries(cases)) {
  test(group, () => {
    for (const [statement, expected] of rows) {
      assert.deepEqual(unsequencedIn(statement, parser), expected, statement);
    }
  });
}
