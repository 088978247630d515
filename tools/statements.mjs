// The reader of a program's statements and steps, the one that tools/roads and the page's own
// roads (web/page/) name statements by, and of the roads as tools/roads writes them; it needs
// nothing of node, so that the page runs it too. tools/sources.mjs, which the site and its test
// read the sources with, takes it from here.

// The decoder of code page 866, the programs' captions' and transcripts' bytes.
export const cp866 = new TextDecoder('ibm866');

// The statements of a block of C++ that starts right after the `{` at `start`, up to and with the
// `}` that closes it: [{first, last, text}], with the lines counted from 1 and the text on one
// line, comments dropped and white space collapsed, literals as they are written. A statement
// ends with a `;` outside parentheses and initializers, or with the `{` or `}` of a block. This
// text is what tools/roads writes as the statement of a road.
export function statements(source, start) {
  const found = [];
  let number = source.slice(0, start).split('\n').length;
  let depth = 1;
  let parens = 0;
  let first = null;
  let text = '';
  for (let i = start; depth > 0;) {
    if (i >= source.length) throw new Error(`the block at line ${number} is not closed`);
    const c = source[i];
    if (source.startsWith('//', i)) {
      i = source.indexOf('\n', i);
      continue;
    }
    if (c === '\n') number += 1;
    if (c === '"' || c === "'") {
      let end = i + 1;
      while (source[end] !== c) end += source[end] === '\\' ? 2 : 1;
      first ??= number;
      text += source.slice(i, end + 1);
      i = end + 1;
      continue;
    }
    if (!/\s/.test(c)) first ??= number;
    // A brace inside parentheses or another initializer, or after a name, `>`, `]`, `=` or `,`,
    // opens an initializer (`const Version v{1, 2};`), which is part of the statement; any other
    // opens a block, which ends it, as its closing brace does.
    const initializer = c === '{' && (parens > 0 ||
        (/[\w>\]=,]\s*$/.test(text) && !/\b(?:else|do|try)\s*$/.test(text)));
    let block = false;
    text += c;
    if (c === '(' || initializer) {
      parens += 1;
    } else if (c === ')' || (c === '}' && parens > 0)) {
      parens -= 1;
    } else if (c === '{' || c === '}') {
      depth += c === '{' ? 1 : -1;
      block = true;
    }
    if ((c === ';' && parens === 0) || block) {
      text = text.replace(/\s+/g, ' ').trim().replace(/\s+\)/g, ')').replace(/\(\s+/g, '(');
      found.push({first, last: number, text});
      first = null;
      text = '';
    }
    i += 1;
  }
  return found;
}

// The statements of the function whose definition starts at `line` (counted from 1), or of
// `int main(`.
export function mainStatements(source, line) {
  const lines = source.split('\n');
  const at = line ? line - 1 : lines.findIndex((l) => /^int main\(/.test(l));
  if (at < 0 || at >= lines.length) throw new Error('no main');
  const open = source.indexOf('{', lines.slice(0, at).join('\n').length);
  if (open === -1) throw new Error('no body of main');
  return statements(source, open + 1);
}

// Roads as tools/roads writes them: each statement on a line of its own, then the lines of its
// road, indented. Returns [{text, road}], `road` the lines under the statement.
export function readRoads(text, file) {
  const found = [];
  for (const line of text.replace(/\n$/, '').split('\n')) {
    if (!line.startsWith(' ')) found.push({text: line, road: []});
    else if (found.length) found[found.length - 1].road.push(line);
    else throw new Error(`${file} starts with a line of a road, '${line}'`);
  }
  return found;
}

// The bytes of a C string literal's body, escapes resolved.
function literalBytes(body) {
  const bytes = [];
  for (let i = 0; i < body.length;) {
    if (body[i] !== '\\') {
      bytes.push(...new TextEncoder().encode(body[i]));
      i += 1;
      continue;
    }
    const rest = body.slice(i + 1);
    let match;
    if ((match = /^x([0-9a-fA-F]+)/.exec(rest))) {
      const value = parseInt(match[1], 16);
      if (value > 0xff) throw new Error(`the escape \\x${match[1]} is not one byte`);
      bytes.push(value);
    } else if ((match = /^[0-7]{1,3}/.exec(rest))) {
      bytes.push(parseInt(match[0], 8));
    } else if ((match = /^["'?\\]/.exec(rest))) {
      bytes.push(match[0].charCodeAt(0));
    } else if ((match = /^[nt]/.exec(rest))) {
      bytes.push(match[0] === 'n' ? 10 : 9);
    } else {
      throw new Error(`the escape \\${rest[0]} is not understood`);
    }
    i += 1 + match[0].length;
  }
  return Uint8Array.from(bytes);
}

const show = /^([A-Za-z_]\w*)\.show\(caption\(((?:\s*"(?:[^"\\]|\\.)*")+)\)\);$/;

// Whether a statement changes the object `name`: it defines it, assigns it or an element of it,
// steps it, or changes it in place.
const changes = (text, name) => new RegExp(`^(?:(?:const )?[\\w:]+ ${name}\\b|` +
    `${name} ?(?:[-+*/]?=[^=]|\\[|\\+\\+|--)|(?:\\+\\+|--)${name}\\b)`).test(text);

// The steps of a program's main. Each runs from the statement after the previous step to a
// show statement, `x.show(caption("..."));`, whose caption is what it prints first, or to the
// end of a paragraph, the last statement before a blank line, whichever comes first: the
// programs show a value at the end of each paragraph, and the examples, which show few or none,
// go by their paragraphs. Main's ending is not in a step: from its first `if` or `return` at its
// own level, where it checks its output and returns, to its closing brace.
// Returns {steps: [{caption, shown, lines, statements}], rest}: `caption` and `shown` (the
// object shown) are null for a step that shows nothing; `lines` are the step's source lines,
// dedented, with the blank lines before its first statement left out; `statements` are as
// statements() gives them, with `first` and `last` counted from 0 in `lines`, the show
// statement marked `prints`, and those that change the object it shows `makes`. `rest` are the
// statements of the ending, main's closing brace last.
export function mainSteps(source, file) {
  const lines = source.split('\n');
  const all = mainStatements(source);
  let depth = 0;
  let end = all.findIndex((s) => {
    if (depth === 0 && /^(?:if\b|return\b)/.test(s.text)) return true;
    depth += s.text.endsWith('{') ? 1 : s.text === '}' ? -1 : 0;
    return false;
  });
  if (end === -1) end = all.length - 1;  // the closing brace
  const steps = [];
  let from = all[0]?.first;
  let taken = 0;
  all.slice(0, end).forEach((statement, i) => {
    const match = show.exec(statement.text);
    const next = all[i + 1];
    const paragraphEnds = lines.slice(statement.last, next.first - 1).some((l) => l.trim() === '');
    if (!match && !paragraphEnds && i + 1 < end) return;
    let caption = null;
    if (match) {
      try {
        const literals = [...match[2].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
        caption = cp866.decode(Uint8Array.from(literals.flatMap((l) => [...literalBytes(l)])));
      } catch (e) {
        throw new Error(`${file}:${statement.first}: ${e.message}`);
      }
    }
    let top = from;
    while (top < statement.first && lines[top - 1].trim() === '') top += 1;
    const own = lines.slice(top - 1, statement.last);
    const indent = Math.min(...own.filter((l) => l.trim()).map((l) => /^ */.exec(l)[0].length));
    steps.push({
      caption,
      shown: match ? match[1] : null,
      lines: own.map((l) => l.slice(indent)),
      statements: all.slice(taken, i + 1).map((s, j, those) => ({
        text: s.text,
        first: s.first - top,
        last: s.last - top,
        prints: Boolean(match) && j === those.length - 1,
        makes: Boolean(match) && j < those.length - 1 && changes(s.text, match[1]),
      })),
    });
    from = statement.last + 1;
    taken = i + 1;
  });
  if (steps.length === 0) throw new Error(`${file}: main has no statement before its ending`);
  return {steps, rest: all.slice(taken)};
}
