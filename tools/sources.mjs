// The readers of the sources that several tools share, each source read here and nowhere else:
// - the statements of a program's main, and its steps, the statements up to each show of a
//   caption or to the end of a paragraph (web/build/read.mjs, web/test/browser/expected.mjs and
//   section-checks.mjs, and tools/roads.py through the command line below), from
//   tools/statements.mjs, which the page's editor reads them with too;
// - the golden roads that tools/roads writes (the site, its test, the guide's checks), read as
//   tools/statements.mjs reads the page's own;
// - the headings of the guide, and the rule that gives a caption its section: the one heading
//   that holds the caption as code, in backticks (the site, tests/guide-quotes.mjs); and the
//   blocks that the guide marks as quotes of the code, the transcripts and the roads
//   (tests/guide-quotes.mjs, which holds them to what they quote, and the site);
// - transcripts, whose bytes are code page 866.
//
//   node tools/sources.mjs statements FILE [LINE]
// writes as JSON the statements of the function whose definition starts at line LINE of FILE
// (main where LINE is not given): [{first, last, text}], as statements() gives them.
import fs from 'node:fs';
import {pathToFileURL} from 'node:url';

import {cp866, mainStatements} from './statements.mjs';

export {cp866, mainStatements, mainSteps, readRoads, statements} from './statements.mjs';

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

// A lesson of the tour, docs/lessons/NN-<slug>.md: its title, the heading of level 1 on its first
// line; the program or example beside it, `<!-- lesson: program=<name> -->` on the line after;
// its text, the Markdown up to its first exercise; and its exercises, each a section of level 2
// that starts "Exercise:", up to the next such section or the end:
//   ## Exercise: <title>
//   <!-- exercise: <id>, program=<name> -->     the program whose files the exercise changes
//   <instruction, Markdown>
//   <!-- start: <path> -->                      a file as the exercise starts it, a fenced block
//   <!-- checks -->                             the checks of web/shared/checks.mjs, as JSON
//   <!-- hint -->                               a hint, the paragraph that follows
//   <!-- solution: <path> -->                   a file as a solution has it, a fenced block
// Returns {title, program, text, textLine, exercises: [{id, program, title, line, instruction,
// start, solution, checks, hints}]}, `start` and `solution` the files by path, or throws an Error
// that says what is wrong and where.
export function readLesson(markdown, file) {
  const lines = markdown.replace(/\n$/, '').split('\n');
  const title = /^# (.+)$/.exec(lines[0])?.[1];
  const program = /^<!-- lesson: program=([a-z][a-z0-9_-]*) -->$/.exec(lines[1] ?? '')?.[1];
  if (!title || !program) {
    throw new Error(`${file}: a lesson starts with its title, "# ...", and then ` +
      '"<!-- lesson: program=<name> -->"');
  }
  const starts = lines.map((l, i) => (/^## Exercise: /.test(l) ? i : -1)).filter((i) => i >= 0);
  const exercises = starts.map((at, n) => readExercise(lines.slice(at, starts[n + 1]), at + 1,
      file));
  const ids = exercises.map((e) => e.id);
  if (new Set(ids).size !== ids.length) throw new Error(`${file}: two exercises share an id`);
  return {title, program, text: lines.slice(2, starts[0]).join('\n'), textLine: 3, exercises};
}

function readExercise(lines, line, file) {
  const where = (n) => `${file}:${line + n}`;
  const head = /^<!-- exercise: ([a-z][a-z0-9-]*), program=([a-z][a-z0-9_-]*) -->$/
      .exec(lines[1] ?? '');
  if (!head) throw new Error(`${where(1)}: "<!-- exercise: <id>, program=<name> -->" must follow`);
  const exercise = {id: head[1], program: head[2], title: lines[0].slice('## Exercise: '.length),
    line, instruction: [], start: {}, solution: {}, checks: null, hints: []};
  // A fenced block right after the marker on line `at`: its lines, and where it ends.
  const fenced = (at) => {
    const fence = /^(`{3,})/.exec(lines[at + 1] ?? '')?.[1];
    if (!fence) throw new Error(`${where(at)}: the marker is not followed by a fenced block`);
    const end = lines.findIndex((l, i) => i > at + 1 && l.trim() === fence);
    if (end < 0) throw new Error(`${where(at)}: the fenced block is not closed`);
    return {text: lines.slice(at + 2, end).join('\n'), end};
  };
  let seenMarker = false;
  for (let i = 2; i < lines.length; ++i) {
    const marker = /^<!-- (start|solution|checks|hint)(?:: ([A-Za-z0-9_./-]+))? -->$/
        .exec(lines[i]);
    if (!marker) {
      if (/^<!--/.test(lines[i])) throw new Error(`${where(i)}: malformed marker '${lines[i]}'`);
      if (!seenMarker) exercise.instruction.push(lines[i]);
      continue;
    }
    seenMarker = true;
    const [, kind, path] = marker;
    if (kind === 'hint') {
      const end = lines.findIndex((l, k) => k > i && (l.trim() === '' && k > i + 1 ||
        l.startsWith('<!--')));
      exercise.hints.push(lines.slice(i + 1, end < 0 ? lines.length : end).join('\n').trim());
      i = (end < 0 ? lines.length : end) - 1;
      continue;
    }
    const {text, end} = fenced(i);
    if (kind === 'checks') {
      try {
        exercise.checks = JSON.parse(text);
      } catch (e) {
        throw new Error(`${where(i)}: the checks are no JSON: ${e.message}`);
      }
    } else if (!path) {
      throw new Error(`${where(i)}: "<!-- ${kind}: <path> -->" names the file`);
    } else {
      exercise[kind][path] = `${text}\n`;
    }
    i = end;
  }
  exercise.instruction = exercise.instruction.join('\n').trim();
  for (const [need, what] of [[Object.keys(exercise.start).length, 'a start'],
    [Object.keys(exercise.solution).length, 'a solution'], [exercise.checks?.length, 'checks'],
    [exercise.instruction, 'an instruction']]) {
    if (!need) throw new Error(`${where(0)}: the exercise '${exercise.id}' has no ${what}`);
  }
  return exercise;
}
