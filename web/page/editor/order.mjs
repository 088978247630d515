// Where a statement leaves the order of its calls to the compiler: two operands of one operator,
// or two arguments of one call, that may each call a function. C++17 orders the operands of the
// assignments, of << and >>, of &&, || and the comma, of a subscript, a braced initializer's
// elements, and the called function before its arguments; the operands of the other binary
// operators and the arguments of a call it leaves unsequenced, so that clang, which builds the
// page's programs, and g++, which tools/roads usually traces, may run the same calls in
// different orders. The statement is read as tools/statements.mjs gives it: on one line,
// without comments; the parser is @lezer/cpp's, which the page takes from its editor's bundle.

const unordered = new Set(['+', '-', '*', '/', '%', '<', '>', '<=', '>=', '==', '!=', '<=>', '&',
  '|', '^']);
// The expressions that call nothing: names, literals, and sizeof, which evaluates nothing.
const plain = new Set(['Identifier', 'ScopedIdentifier', 'TemplateFunction', 'Number', 'String',
  'ConcatenatedString', 'RawString', 'CharLiteral', 'True', 'False', 'NULL', 'nullptr', 'this',
  'SizeofExpression']);

const conditions = new Set(['IfStatement', 'WhileStatement', 'SwitchStatement', 'DoStatement']);
const heads = new Set(['ConditionClause', 'ParenthesizedExpression']);

// The expressions among the children of `node` (the punctuation and the operators left out).
function operands(node) {
  const found = [];
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.type.is('Expression') || child.name === 'InitializerList') found.push(child);
  }
  return found;
}

// Whether the expression `node` may call a function: anything but a name or a literal, or a
// member of one, in parentheses or not.
function mayCall(node) {
  if (node.name === 'ParenthesizedExpression' || node.name === 'FieldExpression') {
    return operands(node).some(mayCall);
  }
  return !plain.has(node.name);
}

// What of `statement` leaves its order to the compiler: {what, operands: [a, b]}, the source
// text of the two operands or arguments, or null, as for a statement that does not parse.
// `parser` is @lezer/cpp's. The condition of an if, while, for or switch is left alone, and the
// statement it controls read; a lambda's body, which does not run here, and sizeof's operand
// too.
export function unsequencedIn(statement, parser) {
  const open = statement.trimEnd().endsWith('{');
  const text = `void f() { ${statement}${open ? ' }' : ''} }`;
  // @lezer/cpp 1.1.6 groups a binary > with all that stands on its left, `x = a > b` as
  // `(x = a) > b`, but its < right: the text is parsed again with each binary > read as <, of the
  // same precedence, until none is left.
  let read = text;
  let tree;
  let broken;
  for (let greater = [0]; greater.length;) {
    tree = parser.parse(read);
    greater = [];
    broken = false;
    tree.iterate({enter: (n) => {
      broken ||= n.type.isError;
      if (n.name === 'CompareOp' && read.slice(n.from, n.to) === '>') greater.push(n.from);
    }});
    for (const at of greater) read = `${read.slice(0, at)}<${read.slice(at + 1)}`;
  }
  if (broken) return null;
  const source = (node) => text.slice(node.from, node.to);
  // The first unsequenced pair in `node`, the innermost first.
  const walk = (node) => {
    // A for's header runs up to its closing parenthesis, the others' header is a child.
    let header = node.name === 'ForStatement' || node.name === 'ForRangeLoop';
    if (node.name === 'LambdaExpression' || node.name === 'SizeofExpression') return null;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (header) {
        header = child.name !== ')';
      } else if (!(conditions.has(node.name) && heads.has(child.name))) {
        const inner = walk(child);
        if (inner) return inner;
      }
    }
    let what = null;
    if (node.name === 'BinaryExpression') {
      const op = source(node.firstChild.nextSibling);
      if (unordered.has(op)) what = `the operands of ${op}`;
    } else if (node.name === 'ArgumentList') {
      what = 'the arguments of a call';
    }
    const calling = what ? operands(node).filter(mayCall) : [];
    return calling.length >= 2 ? {what, operands: calling.slice(0, 2).map(source)} : null;
  };
  return walk(tree.topNode);
}

// The functions that an expression's text may call by name: each name before a "(" (a function,
// or a class whose constructor it is), without its qualifiers, and operator@ for each operator
// @ that it holds, operator[] for a subscript, operator-> for an arrow. A note of the order of two
// operands is worth the page's words only where both may call a function that the road shows.
export function callsIn(text) {
  const found = new Set();
  for (const [, name] of text.matchAll(/([A-Za-z_]\w*)\s*(?:<[^<>()]*>)?\s*\(/g)) found.add(name);
  for (const [op] of text.matchAll(/->\*?|\+\+|--|<=>|<<=?|>>=?|[-+*/%^&|!~=<>]=?|\[/g)) {
    found.add(op === '[' ? 'operator[]' : `operator${op}`);
  }
  return found;
}
