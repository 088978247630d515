// The functions that a C++ source defines, each under the name that gdb gives it and tools/roads
// writes: "Matrix::operator+(Matrix const&) const", "operator++(Point&)". Enough C++ for the
// project's own sources: definitions at namespace scope and inside classes, with their
// parameters' names and defaults dropped, `const T` written `T const`, and std::int16_t as the
// `short` it is on every target of the project.

// The source with comments, literals, preprocessor lines and attributes blanked out, each
// character of them a space, so that offsets and lines stay.
function blank(source) {
  const spaces = (m) => m.replace(/[^\n]/g, ' ');
  return source
      .replace(/\/\/[^\n]*|\/\*[\s\S]*?\*\/|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, spaces)
      .replace(/^[ \t]*#[^\n]*/gm, spaces)
      .replace(/\[\[[^\]]*\]\]|__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)/g, spaces);
}

// Splits at the commas that are outside parentheses and angle brackets.
function splitTopLevel(text) {
  const parts = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < text.length; ++i) {
    if ('(<['.includes(text[i])) depth += 1;
    else if (')>]'.includes(text[i])) depth -= 1;
    else if (text[i] === ',' && depth === 0) {
      parts.push(text.slice(from, i));
      from = i + 1;
    }
  }
  parts.push(text.slice(from));
  return parts.map((p) => p.trim()).filter((p) => p !== '');
}

const builtin = /^(?:int|char|short|long|double|float|bool|unsigned|signed|void)$/;

// A parameter's type as gdb writes it.
function parameterType(parameter) {
  let type = parameter.replace(/=.*$/s, '').replace(/\s+/g, ' ').trim();
  const named = /^(.*?[\w*&>])\s*\b([A-Za-z_]\w*)$/.exec(type);
  if (named && !builtin.test(named[2]) && !/^(?:const|unsigned|signed)$/.test(named[1])) {
    type = named[1];
  }
  type = type.replace(/\bstd::int16_t\b/g, 'short').replace(/\s*([*&]+)\s*/g, '$1');
  const leading = /^const (.+?)([*&]*)$/.exec(type);
  return leading ? `${leading[1]} const${leading[2]}` : type;
}

// Where the parameter list of a function head ends, and the name before it: the head without
// its member initializers and trailing qualifiers.
function functionHead(head) {
  let depth = 0;
  let declarator = head;
  for (let i = 0; i < head.length; ++i) {
    if (head[i] === '(') depth += 1;
    else if (head[i] === ')') depth -= 1;
    else if (head[i] === ':' && depth === 0 && head[i + 1] !== ':' && head[i - 1] !== ':' &&
             /\)[\s\w]*$/.test(head.slice(0, i))) {
      declarator = head.slice(0, i);
      break;
    }
  }
  const qualifiers = /(?:\s*\b(?:const|noexcept|override|final)\b|\s*&{1,2})*\s*$/.exec(declarator);
  const isConst = /\bconst\b/.test(qualifiers[0]);
  const body = declarator.slice(0, qualifiers.index);
  if (!body.endsWith(')')) return null;
  depth = 0;
  let open = -1;
  for (let i = body.length - 1; i >= 0; --i) {
    if (body[i] === ')') depth += 1;
    else if (body[i] === '(' && --depth === 0) {
      open = i;
      break;
    }
  }
  if (open === -1) return null;
  const operator = String.raw`operator\s*(?:\(\)|\[\]|[^\s\w()]+)|operator\s+[A-Za-z_]\w*`;
  const name = new RegExp(String.raw`((?:[A-Za-z_]\w*::)*(?:${operator}|~?[A-Za-z_]\w*))\s*$`)
      .exec(body.slice(0, open));
  if (!name || /^(?:if|for|while|switch|return|sizeof|alignas|decltype|requires)$/.test(name[1])) {
    return null;
  }
  const parameters = splitTopLevel(body.slice(open + 1, -1)).map(parameterType);
  // A conversion operator keeps the space before its type, as gdb writes it: "operator bool".
  return {name: name[1].replace(/\s+/g, '').replace(/^((?:\w+::)*operator)(\w)/, '$1 $2'),
    parameters, isConst};
}

// A parameter's type that names a class the function is defined in, by that class's own name, as
// gdb writes it: with the scopes around the class ("Countdown::Iterator const&" for "Iterator
// const&" in a member of Countdown::Iterator). `scopes` are the names of the classes and
// namespaces around the definition, outermost first.
function qualified(parameter, scopes) {
  const at = scopes.lastIndexOf(/^[A-Za-z_]\w*/.exec(parameter)?.[0]);
  return at > 0 ? `${scopes.slice(0, at).join('::')}::${parameter}` : parameter;
}

// [{name, first, last}]: each function defined in `source`, with the lines of its definition,
// counted from 1, from the first line of its head to its closing brace, or to the `;` of a
// function defined as defaulted (`= default;`). A defaulted operator<=> also declares, on its
// own lines, the defaulted operator== of its class, where the class declares none.
export function definitions(source) {
  const code = blank(source);
  const lineOf = (offset) => source.slice(0, offset).split('\n').length;
  const found = [];
  const scopes = [];  // for each brace open around the position: the class it opens, or ''
  let headStart = 0;
  const defaulted = [];  // [definition, class] of each defaulted operator<=>
  for (let i = 0; i < code.length; ++i) {
    const c = code[i];
    if (c === ';') {
      const head = code.slice(headStart, i)
          .replace(/^\s*(?:(?:public|private|protected)\s*:\s*)?/, '');
      const function_ = /=\s*default\s*$/.test(head) &&
          functionHead(head.replace(/=\s*default\s*$/, '').trim());
      if (function_ && scopes.every((s) => s !== null)) {
        const friend = /\bfriend\b/.test(head);
        const scope = (friend ? scopes.slice(0, -1) : scopes).filter((s) => s).join('::');
        const parameters = function_.parameters.map((t) => qualified(t, scopes.filter((s) => s)));
        const definition = {
          name: `${scope ? `${scope}::` : ''}${function_.name}(${parameters.join(', ')})${
            function_.isConst ? ' const' : ''}`,
          first: lineOf(i - head.length),
          last: lineOf(i),
        };
        found.push(definition);
        if (function_.name === 'operator<=>') defaulted.push([definition, scopes.at(-1)]);
      }
      headStart = i + 1;
    } else if (c === '}') {
      scopes.pop();
      headStart = i + 1;
    } else if (c === '{') {
      const head = code.slice(headStart, i)
          .replace(/^\s*(?:(?:public|private|protected)\s*:\s*)?/, '');
      const start = i - head.length;
      const kind = /\b(?:class|struct|union)\s+(\w+)[^;()]*$/.exec(head) ??
                   /\bnamespace\b\s*([\w:]*)\s*$/.exec(head);
      const function_ = kind ? null : functionHead(head);
      if (function_ && scopes.every((s) => s !== null)) {
        let depth = 1;
        let end = i + 1;
        for (; end < code.length && depth > 0; ++end) {
          depth += code[end] === '{' ? 1 : code[end] === '}' ? -1 : 0;
        }
        // A friend defined in its class is no member: it belongs to the class's namespace.
        const friend = /\bfriend\b/.test(head);
        const scope = (friend ? scopes.slice(0, -1) : scopes).filter((s) => s).join('::');
        const name = `${scope ? `${scope}::` : ''}${function_.name}`;
        const parameters = function_.parameters.map((t) => qualified(t, scopes.filter((s) => s)));
        found.push({
          name: `${name}(${parameters.join(', ')})${function_.isConst ? ' const' : ''}`,
          first: lineOf(start),
          last: lineOf(end - 1),
        });
        i = end - 1;
        headStart = end;
        continue;
      }
      scopes.push(kind ? kind[1] : null);
      headStart = i + 1;
    }
  }
  for (const [definition, owner] of defaulted) {
    const equal = definition.name.replace('operator<=>', 'operator==');
    if (!found.some((d) => d.name.startsWith(`${owner}::operator==(`) ||
                           d.name === equal)) {
      found.push({...definition, name: equal});
    }
  }
  return found;
}
