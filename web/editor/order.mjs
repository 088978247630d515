// Where a statement leaves the order of its calls to the compiler: two operands of one operator,
// or two arguments of one call, that may each call a function. C++17 orders the operands of the
// assignments, of << and >>, of &&, || and the comma, and an object before the arguments of a
// call on it; the operands of the other operators and the arguments of a call it leaves
// unsequenced, so that clang, which builds the page's programs, and g++, which tools/roads
// usually traces, may run the same calls in different orders. The statement is read as
// tools/statements.mjs gives it: on one line, without comments.

const punctuators = ['<<=', '>>=', '<=>', '->*', '...', '::', '->', '++', '--', '<<', '>>', '<=',
  '>=', '==', '!=', '&&', '||', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '.*'];

// The tokens of `text`, each with where it starts and ends.
function tokens(text) {
  const found = [];
  for (let i = 0; i < text.length;) {
    const rest = text.slice(i);
    const match = /^\s+/.exec(rest) ?? /^(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')/.exec(rest) ??
      /^[A-Za-z_]\w*(?:::[A-Za-z_~]\w*)*/.exec(rest) ?? /^\d[\w.]*/.exec(rest);
    const token = match?.[0] ?? punctuators.find((p) => rest.startsWith(p)) ?? rest[0];
    if (!/^\s/.test(token)) found.push({token, start: i, end: i + token.length});
    i += token.length;
  }
  return found;
}

// The binary operators by precedence, loosest first; `ordered` those whose operands C++17
// sequences.
const levels = [['||'], ['&&'], ['|'], ['^'], ['&'], ['==', '!='], ['<', '>', '<=', '>='],
  ['<=>'], ['<<', '>>'], ['+', '-'], ['*', '/', '%'], ['.*', '->*']];
const ordered = new Set(['||', '&&', '<<', '>>', '.*', '->*', ',']);
const assignments = new Set(['=', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '<<=', '>>=']);

// A parser of expressions that returns, for each node, whether it may call a function and the
// first place it found where two such operands are unsequenced.
function parser(text, spans) {
  const list = spans.map((s) => s.token);
  let at = 0;
  let found = null;
  const peek = () => list[at];
  const take = () => list[at++];
  const node = (calls, text) => ({calls, text});
  const unsequenced = (what, a, b) => {
    if (a.calls && b.calls && found === null) found = {what, operands: [a.text, b.text]};
  };
  const span = (from) => text.slice(spans[from].start, spans[at - 1].end);

  function comma() {
    let left = assignment();
    while (peek() === ',') {
      take();
      left = node(left.calls || assignment().calls, '');
    }
    return left;
  }
  function assignment() {
    const from = at;
    const left = binary(0);
    if (assignments.has(peek())) {
      take();
      assignment();
      return node(true, span(from));  // an assignment may call operator=
    }
    if (peek() === '?') {
      take();
      const a = comma();
      if (peek() === ':') take();
      const b = assignment();
      return node(left.calls || a.calls || b.calls, span(from));
    }
    return left;
  }
  function binary(level) {
    if (level === levels.length) return unary();
    const from = at;
    let left = binary(level + 1);
    while (levels[level].includes(peek())) {
      const op = take();
      const right = binary(level + 1);
      if (!ordered.has(op)) unsequenced(`the operands of ${op}`, left, right);
      left = node(true, span(from));
    }
    return left;
  }
  function unary() {
    const from = at;
    if (['++', '--', '+', '-', '!', '~', '*', '&'].includes(peek())) {
      take();
      unary();
      return node(true, span(from));
    }
    if (['sizeof', 'new', 'delete', 'co_await', 'throw'].includes(peek())) {
      take();
      const operand = unary();
      return node(operand.calls, span(from));
    }
    return postfix();
  }
  function postfix() {
    const from = at;
    let value = primary();
    for (;;) {
      if (peek() === '(' || peek() === '{') {
        const close = take() === '(' ? ')' : '}';
        const args = [];
        while (peek() !== undefined && peek() !== close) {
          args.push(assignment());
          if (peek() === ',') take();
          else break;
        }
        take();
        const calling = args.filter((a) => a.calls);
        if (calling.length > 1) unsequenced('the arguments of a call', calling[0], calling[1]);
        value = node(true, span(from));
      } else if (peek() === '[') {
        take();
        comma();
        take();
        value = node(true, span(from));
      } else if (peek() === '.' || peek() === '->') {
        take();
        take();
        value = node(value.calls, span(from));
      } else if (peek() === '++' || peek() === '--') {
        take();
        value = node(true, span(from));
      } else {
        return value;
      }
    }
  }
  function primary() {
    const from = at;
    if (peek() === '(') {
      take();
      const inner = comma();
      take();
      return node(inner.calls, span(from));
    }
    take();
    if (peek() === '<' && /^[A-Za-z_]/.test(list[from])) {
      // A template's arguments, as in static_cast<int>(x).
      let depth = 0;
      while (peek() !== undefined) {
        const t = take();
        depth += t === '<' ? 1 : t === '>' ? -1 : 0;
        if (depth === 0) break;
      }
    }
    return node(false, span(from));
  }
  return {parse: comma, found: () => found};
}

// What of `statement` leaves its order to the compiler: {what, operands}, or null. Declarations
// are read from their initializer; a loop's or a condition's header is left alone, and the
// statement it controls read.
export function unsequencedIn(statement) {
  const text = statement.replace(/;$/, '');
  let list = tokens(text);
  const words = () => list.map((s) => s.token);
  let w = words();
  if (['for', 'while', 'if', 'switch'].includes(w[0]) && w[1] === '(') {
    let depth = 0;
    let end = 1;
    for (; end < w.length; ++end) {
      depth += w[end] === '(' ? 1 : w[end] === ')' ? -1 : 0;
      if (depth === 0) break;
    }
    list = list.slice(end + 1);
    w = words();
  }
  if (w[0] === 'return') {
    list = list.slice(1);
    w = words();
  }
  // A declaration: [const] Type name = ..., Type name(...) or Type name{...}.
  let i = 0;
  while (['const', 'static', 'constexpr', 'auto'].includes(w[i])) i += 1;
  if (/^[A-Za-z_]/.test(w[i] ?? '') && /^[A-Za-z_]\w*$/.test(w[i + 1] ?? '') &&
      ['=', '(', '{'].includes(w[i + 2])) {
    list = w[i + 2] === '=' ? list.slice(i + 3) : list.slice(i + 1);
  }
  if (!list.length) return null;
  const p = parser(text, list);
  try {
    p.parse();
  } catch {
    return null;
  }
  return p.found();
}
