// node guide-quotes.mjs --guide FILE --source-dir DIR --golden-dir DIR --programs NAME,NAME...
//                       [--part | --lesson]
// Holds what the guide quotes to what it quotes. A quote is a fenced code block on the line right
// after a marker, an HTML comment that Markdown does not show:
//   <!-- transcript: <program>, lines <first>-<last> -->    (or "line <n>" for one line)
//     The block is exactly lines <first> to <last> of <golden-dir>/<program>.out, counted from 1
//     and decoded from code page 866 to UTF-8, trailing spaces included: one contiguous run, in
//     order.
//   <!-- code: <path under source-dir> -->
//     The block is a contiguous run of whole lines of that file, indentation included.
//   <!-- road: <program> -->
//     The block is a run of whole statements of <golden-dir>/<program>.roads, the roads that
//     tools/roads writes: from a statement's line to the end of a statement's road. The program
//     is one of --programs or another with golden roads, such as an example.
//   <!-- bytes: <program>, line <n> -->
//     The block is the command "$ <path>/<program> | sed -n <n>p | od -An -tx1" and what it
//     writes: the bytes of line <n> of the golden transcript, newline included.
//   <!-- values: matrix -->    (or point)
//     A table follows, whose rows tests/guide_values_test.cpp runs with the library; here it only
//     counts as held.
// tools/sources.mjs reads the markers and their blocks (guideBlocks), and its errors of form are
// this check's: a comment that starts like a marker but does not parse, so that no block goes
// unchecked through a typo, and a marker without its block. Blocks without a marker are not held
// to anything but the rule for numbers below.
//
// The blocks of a lesson's exercises (start, solution, checks) are held by the page test, which
// runs each exercise; here they count as held.
//
// Unless --part is given (for a document that quotes only a part, such as the README) or
// --lesson (for a lesson of the tour, which quotes no transcript but whose numbers are held as
// the guide's), the guide is also held as a whole:
//   - the transcript blocks together quote every line of each program in --programs, so a
//     caption the guide leaves out fails as well as a quoted line that is wrong;
//   - each transcript block starts with its caption, under the one heading that holds the
//     caption in backticks, its section (tools/sources.mjs, whose rule the site links by);
//   - every number elsewhere is held: part of an equation that holds ("1·2 + 2·1 = 4", "·" for
//     times, hexadecimal as 0x8000), or in a code span that is found in what the markers hold.
//     Words such as "16-bit", "x86-64", "code page 866" and "C++20" name things and are not
//     counted as numbers, nor is a link's destination, such as a lesson's file.
import fs from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {
  captionSection, guideBlocks, guideHeadings, readRoads, readTranscript,
} from '../tools/sources.mjs';

const {values: options} = parseArgs({
  options: {
    guide: {type: 'string'},
    'source-dir': {type: 'string'},
    'golden-dir': {type: 'string'},
    programs: {type: 'string'},
    part: {type: 'boolean', default: false},
    lesson: {type: 'boolean', default: false},
  },
});
for (const name of ['guide', 'source-dir', 'golden-dir', 'programs']) {
  if (!options[name]) {
    console.error(`guide-quotes: --${name} is required`);
    process.exit(2);
  }
}
const guide = options.guide;
const programs = options.programs.split(',');

const transcripts = {};
for (const program of programs) {
  const file = path.join(options['golden-dir'], `${program}.out`);
  try {
    transcripts[program] = readTranscript(file).lines;
  } catch (e) {
    console.error(`guide check: ${e.code === 'ENOENT' ? `no golden transcript ${file}` :
      e.message}`);
    process.exit(1);
  }
}
const roads = {};
const sources = {};

const text = fs.readFileSync(guide, 'utf8');
const headings = guideHeadings(text);
const lines = text.replace(/\n$/, '').split('\n').map((l) => l.replace(/\r$/, ''));
const {blocks, prose, errors: formErrors} = guideBlocks(text);
const errors = [];
const error = (at, message) => errors.push(`${guide}:${at}: ${message}`);
for (const {line, message} of formErrors) error(line, message);
// What the markers hold, which a code span of the prose must be found in.
const held = blocks.map((b) => [b.marker, ...b.lines].map((l) => `${l}\n`).join('')).join('');
const captions = [];
const covered = new Set();

// The heading that a line stands under.
const headingOf = (number) => headings.filter((h) => h.line < number).at(-1);

for (const block of blocks) {
  const {kind, line} = block;
  const code = block.lines.map((l) => `${l}\n`).join('');
  if (kind === 'code') {
    const {file} = block.args;
    const full = path.join(options['source-dir'], file);
    if (!fs.existsSync(full)) {
      error(line, `there is no ${file}`);
      continue;
    }
    sources[file] ??= fs.readFileSync(full, 'utf8');
    if (code === '' || !`\n${sources[file]}`.includes(`\n${code}`)) {
      error(line, `the block is not a run of lines of ${file}`);
    }
  } else if (kind === 'road') {
    checkRoad(block, code);
  } else if (kind === 'transcript' || kind === 'bytes') {
    checkTranscript(block, code);
  }
  // A table of values is run by tests/guide_values_test.cpp; here it only counts as held.
}

function checkRoad({line, args: {program}}, code) {
  const roadsFile = path.join(options['golden-dir'], `${program}.roads`);
  if (!programs.includes(program) && !fs.existsSync(roadsFile)) {
    error(line, `${program} is not one of ${options.programs}, nor has golden roads`);
    return;
  }
  if (!roads[program]) {
    if (!fs.existsSync(roadsFile)) {
      console.error(`guide check: no golden roads ${roadsFile}`);
      process.exit(1);
    }
    roads[program] = readRoads(fs.readFileSync(roadsFile, 'utf8'), roadsFile);
  }
  const all = roads[program];
  let quoted = null;
  try {
    quoted = code === '' ? null : readRoads(code, 'the block');
  } catch {
    // starts inside a statement's road
  }
  const run = quoted && all.findIndex((s, i) =>
    quoted.every((q, j) => all[i + j]?.text === q.text &&
      JSON.stringify(all[i + j].road) === JSON.stringify(q.road)));
  if (!quoted || run === -1) {
    error(line, `the block is not a run of whole statements of ${program}.roads`);
  }
}

function checkTranscript({kind, line, args: {program, first, last}, from, lines: quoted}, code) {
  const count = transcripts[program]?.length;
  if (!programs.includes(program)) {
    error(line, `${program} is not one of ${options.programs}`);
    return;
  }
  if (first < 1 || last < first || last > count) {
    error(line, `lines ${first}-${last} are not a run of the ${count} lines of ${program}`);
    return;
  }
  if (kind === 'bytes') {
    const pairs = [...transcripts[program][first - 1].bytes]
        .map((b) => b.toString(16).padStart(2, '0'));
    let want = '';
    for (let i = 0; i < pairs.length; i += 16) {  // od writes 16 bytes a line
      want += `${pairs.slice(i, i + 16).map((p) => ` ${p}`).join('')}\n`;
    }
    const command = new RegExp(`^\\$ [^\\n]*/${program} \\| sed -n ${first}p \\| od -An -tx1\\n`);
    if (!command.test(code)) {
      error(line, 'the block does not start with the command that writes the bytes of line ' +
                  `${first} of ${program}`);
    } else if (code.slice(code.indexOf('\n') + 1) !== want) {
      error(line, `the bytes are not those of line ${first} of ${program},` +
                  want.replace(/\n/g, ''));
    }
    return;
  }
  const caption = transcripts[program][first - 1].text;
  if (!headingOf(line)?.code.includes(caption)) {
    error(line, `the block starting with the caption '${caption}' is not under a heading ` +
                'that holds it');
  }
  captions.push(caption);
  quoted.forEach((got, i) => {
    const at = first + i;
    if (at > last) return;
    const want = transcripts[program][at - 1].text;
    if (got !== want) error(from + i, `'${got}' is not line ${at} of ${program}, '${want}'`);
    covered.add(`${program}:${at}`);
  });
  const wanted = last - first + 1;
  if (quoted.length !== wanted) {
    error(line, `the block quotes ${quoted.length} lines of ${program}, its marker says ${wanted}`);
  }
}

// The value of an integer expression of numbers, + - * and parentheses.
function value(expression) {
  if (!/^[-+*() 0-9a-fA-Fx]+$/.test(expression)) throw new Error(`not a sum: ${expression}`);
  return Function(`"use strict"; return (${expression});`)();
}

if (!options.part && !options.lesson) {
  for (const program of programs) {
    transcripts[program].forEach((line, i) => {
      if (!covered.has(`${program}:${i + 1}`)) {
        errors.push(`${guide}: line ${i + 1} of ${program}, '${line.text}', is not quoted`);
      }
    });
  }

  for (const caption of captions) {
    const {count} = captionSection(headings, caption);
    if (count !== 1) {
      errors.push(`${guide}: ${count} headings hold the caption \`${caption}\`, not one`);
    }
  }
}

if (!options.part) {
  // The numbers of the prose. An equation is terms joined by "·", "+", "-" or "*", with signs
  // and parentheses, and " = " between its sides.
  const term = '[-(]*(?:0x[0-9A-Fa-f]+|[0-9]+)[)]*';
  const expression = `${term}(?: ?(?:·|[-+*]) ?${term})*`;
  const equation = new RegExp(`${expression}(?: = ${expression})+`);
  const numberStart = /[^A-Za-z0-9_.][0-9]/;
  for (const {line: number, text: line} of prose) {
    let rest = ` ${line}`;
    const names = ['16-bit', '16 bits', 'UTF-8', 'code page 866', 'x86-64', 'C++14', 'C++17',
      'C++20'];
    for (const name of names) {
      rest = rest.split(name).join(' ');
      // a name that the previous line began
      const words = name.split(' ');
      for (let k = 1; k < words.length; ++k) {
        const tail = ` ${words.slice(k).join(' ')}`;
        if (lines[number - 2]?.endsWith(words.slice(0, k).join(' ')) && rest.startsWith(tail)) {
          rest = ` ${rest.slice(tail.length)}`;
        }
      }
    }
    // A link's destination is no number of the text, though a lesson's file is named by one.
    rest = rest.replace(/\]\([^()\s]*\)/g, ']');
    // Code spans: each one that holds a number must be found in what the markers hold.
    for (let open = rest.indexOf('`'); open !== -1; open = rest.indexOf('`')) {
      const close = rest.indexOf('`', open + 1);
      if (close === -1) break;
      const span = rest.slice(open + 1, close);
      rest = `${rest.slice(0, open)} ${rest.slice(close + 1)}`;
      if (numberStart.test(` ${span}`) && !held.includes(span)) {
        error(number, `\`${span}\` holds a number that no quote holds`);
      }
    }
    // Equations: every side has the same value.
    for (let found = equation.exec(rest); found; found = equation.exec(rest)) {
      const sides = found[0].replace(/·/g, '*').split(' = ');
      let first;
      for (const side of sides) {
        if ((side.match(/\(/g) ?? []).length !== (side.match(/\)/g) ?? []).length) {
          error(number, `unbalanced parentheses in '${found[0]}'`);
          break;
        }
        const sideValue = value(side);
        if (first === undefined) {
          first = sideValue;
        } else if (first !== sideValue) {
          error(number, `'${found[0]}' does not hold: ${first} against ${sideValue}`);
          break;
        }
      }
      rest = `${rest.slice(0, found.index)} ${rest.slice(found.index + found[0].length)}`;
    }
    if (numberStart.test(rest)) error(number, `a number that nothing holds in '${line}'`);
  }
}

if (errors.length) {
  console.error(`the guide misquotes:\n${errors.join('\n')}`);
  process.exit(1);
}
