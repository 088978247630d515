// The readers of the sources that several tools share, each source read here and nowhere else:
// - the statements of a program's main, and its steps, the statements up to each show of a
//   caption or to the end of a paragraph (web/build-site.mjs, web/test/page-test.mjs, and
//   tools/roads.py through the command line below);
// - the golden roads that tools/roads writes (the site, its test, the guide's checks);
// - the headings of the guide, and the rule that gives a caption its section: the one heading
//   that holds the caption as code, in backticks (the site, tests/guide-quotes.mjs); and the
//   blocks that the guide marks as quotes of the code, the transcripts and the roads
//   (tests/guide-quotes.mjs, which holds them to what they quote, and the site);
// - transcripts, whose bytes are code page 866.
//
//   node tools/sources.mjs statements FILE [LINE]
// writes as JSON the statements of the function whose definition starts at line LINE of FILE
// (main where LINE is not given): [{first, last, text}], as in statements() below.
import fs from 'node:fs';
import {pathToFileURL} from 'node:url';

export const cp866 = new TextDecoder('ibm866');

// A transcript's lines: [{text, bytes}], each decoded from code page 866, its bytes with the
// newline. A transcript that does not end with a newline is refused.
export function readTranscript(file) {
  const bytes = fs.readFileSync(file);
  const lines = [];
  for (let start = 0; start < bytes.length;) {
    const end = bytes.indexOf(10, start) + 1;
    if (end === 0) throw new Error(`${file} does not end with a newline`);
    const line = bytes.subarray(start, end);
    lines.push({text: cp866.decode(line.subarray(0, -1)), bytes: line});
    start = end;
  }
  return {bytes, lines};
}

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

// The bytes of a C string literal's body, escapes resolved.
function literalBytes(body) {
  const bytes = [];
  for (let i = 0; i < body.length;) {
    if (body[i] !== '\\') {
      bytes.push(...Buffer.from(body[i]));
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
        caption = cp866.decode(Buffer.concat(literals.map(literalBytes)));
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

// The headings of a Markdown document (ATX headings outside fenced code): [{line, level, text,
// code}], `line` counted from 1 and `code` the text of each code span in the heading.
export function guideHeadings(markdown) {
  const headings = [];
  let fence = null;
  markdown.split('\n').forEach((raw, i) => {
    const line = raw.replace(/\r$/, '');
    const opens = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (opens && opens[1][0] === fence[0] && opens[1].length >= fence.length &&
          line.trim() === opens[1]) fence = null;
      return;
    }
    if (opens) {
      fence = opens[1];
      return;
    }
    const heading = /^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line);
    if (!heading) return;
    const code = [...heading[2].matchAll(/(`+)(.+?)\1(?!`)/g)].map((m) => m[2]);
    headings.push({line: i + 1, level: heading[1].length, text: heading[2], code});
  });
  return headings;
}

// The marked blocks of a Markdown document, such as the guide: each a fenced code block on the
// line right after a marker, an HTML comment that Markdown does not show, or for `values` a
// table there instead. The markers, and the arguments each gives:
//   <!-- code: <path> -->                           {file}
//   <!-- road: <program> -->                        {program}
//   <!-- transcript: <program>, lines <n>-<m> -->   {program, first, last} ("line <n>" for one)
//   <!-- bytes: <program>, line <n> -->             {program, first, last}
//   <!-- values: matrix -->  (or point)             {of}
// What each block must hold, tests/guide-quotes.mjs says. Returns {blocks, prose, errors}:
// `blocks` [{kind, args, line, marker, from, lines}], `line` the marker's, counted from 1,
// `marker` its text, and `lines` the lines inside the block's fences (or the table's rows), the
// first of them line `from`; `prose` [{line, text}], every line that no marker holds, those of
// unmarked blocks too; `errors` [{line, message}], a marker's line and what is wrong in its form:
// a comment that starts like a marker but does not parse (so that no block goes unchecked
// through a typo), a marker without its block or table, a block that is not closed.
const programName = '([a-z][a-z0-9_-]*)';
const markers = {
  code: [/^<!-- code: ([A-Za-z0-9_./-]+) -->$/, ([, file]) => ({file})],
  road: [new RegExp(`^<!-- road: ${programName} -->$`), ([, program]) => ({program})],
  transcript: [
    new RegExp(`^<!-- transcript: ${programName}, (?:lines (\\d+)-(\\d+)|line (\\d+)) -->$`),
    ([, program, first, last, one]) =>
      ({program, first: Number(first ?? one), last: Number(last ?? one)}),
  ],
  bytes: [new RegExp(`^<!-- bytes: ${programName}, line (\\d+) -->$`),
    ([, program, one]) => ({program, first: Number(one), last: Number(one)})],
  values: [/^<!-- values: (matrix|point) -->$/, ([, of]) => ({of})],
};

export function guideBlocks(markdown) {
  const blocks = [];
  const prose = [];
  const errors = [];
  let open = null;  // the marker whose block is being read
  let fence = null;  // the backticks that opened its block, once read
  const lines = markdown.replace(/\n$/, '').split('\n').map((l) => l.replace(/\r$/, ''));
  for (const [i, text] of lines.entries()) {
    const line = i + 1;
    if (open?.kind === 'values' && text.startsWith('|')) {
      open.lines.push(text);
      continue;
    }
    if (open?.kind === 'values') {
      if (open.lines.length) blocks.push(open);
      else errors.push({line: open.line, message: 'the marker is not followed by a table'});
      open = null;
    } else if (open && fence === null) {
      fence = /^`{3,}/.exec(text)?.[0] ?? null;
      if (fence !== null) continue;
      errors.push({line: open.line, message: 'the marker is not followed by a fenced block'});
      open = null;
    } else if (open) {
      const closing = /^(`{3,}) *$/.exec(text);
      if (closing && closing[1].length >= fence.length) {
        blocks.push(open);
        open = null;
      } else {
        open.lines.push(text);
      }
      continue;
    }
    const kind = /^<!-- *(code|road|bytes|values|transcript)/.exec(text)?.[1];
    const match = kind && markers[kind][0].exec(text);
    if (!kind) {
      prose.push({line, text});
    } else if (!match) {
      errors.push({line, message: `malformed marker '${text}'`});
    } else {
      const from = kind === 'values' ? line + 1 : line + 2;
      open = {kind, args: markers[kind][1](match), line, marker: text, from, lines: []};
      fence = null;
    }
  }
  if (open?.kind === 'values' && open.lines.length) {
    blocks.push(open);
  } else if (open) {
    const message = open.kind === 'values' ? 'the marker is not followed by a table' :
      fence === null ? 'the marker is not followed by a fenced block' :
      'the marked block is not closed';
    errors.push({line: open.line, message});
  }
  return {blocks, prose, errors};
}

// The commands of a script of experiments (examples/experiments.sh) that build the example `name`
// and trace it: the paragraph that runs tools/roads on ./name, after the assignments
// (`matrix="..."`, over one line or more) of the variables that it uses, so that the lines can be
// run as they stand. Null where no paragraph, or more than one, traces it.
export function experimentCommands(script, name) {
  const traced = script.split(/\n\s*\n/).filter((p) =>
    p.split('\n').some((line) => line.startsWith(`bash tools/roads ./${name} |`)));
  if (traced.length !== 1) return null;
  const assignments = [...script.matchAll(/^([A-Za-z_]\w*)="[^"]*"$/gm)]
      .filter(([, variable]) => new RegExp(`\\$${variable}\\b`).test(traced[0]));
  return [...assignments.map(([text]) => text), traced[0].replace(/\n$/, '')].join('\n').split('\n');
}

// The roads that a Markdown document quotes, its blocks marked `road`: [{program, line,
// statements}], `line` the marker's and `statements` the texts of the statements whose roads the
// block quotes.
export function guideRoadQuotes(markdown) {
  return guideBlocks(markdown).blocks.filter((b) => b.kind === 'road').map((b) => ({
    program: b.args.program,
    line: b.line,
    statements: b.lines.filter((l) => l !== '' && !l.startsWith(' ')),
  }));
}

// A caption's section: the one heading that holds the caption as code. Returns {heading, count},
// `count` the number of headings that hold it and `heading` that one, unless there is not one.
export function captionSection(headings, caption) {
  const holding = headings.filter((h) => h.code.includes(caption));
  return {heading: holding.length === 1 ? holding[0] : undefined, count: holding.length};
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [command, file, line] = process.argv.slice(2);
  if (command !== 'statements' || !file) {
    console.error('usage: node tools/sources.mjs statements FILE [LINE]');
    process.exit(2);
  }
  try {
    const source = fs.readFileSync(file, 'utf8');
    process.stdout.write(`${JSON.stringify(mainStatements(source, line && Number(line)))}\n`);
  } catch (e) {
    console.error(`sources: ${file}: ${e.message}`);
    process.exit(1);
  }
}
