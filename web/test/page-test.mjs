// node page-test.mjs --site DIR --base PATH --source-dir DIR --npm-prefix DIR --chromium FILE
//                    --screenshots DIR
//
// The site in headless Chromium, driven by playwright-core (installed under --npm-prefix by
// `npm ci` from the package files next to this script). The site is the folder --site, as a
// host would have it, its README.txt at its top: static-host.mjs serves it from 127.0.0.1 only,
// under the path --base (such as /opdemo/), each file with the type that its README.txt gives
// its extension. For each program and each example of programs.json, at a phone's width and at a
// desktop's, it fails unless
// - for each that prints, the lines that the page shows under its steps are its golden
//   transcript decoded from code page 866, line for line, trailing spaces included, each step
//   that shows a value starts with its own caption, the page says exit status 0 and shows
//   nothing on standard error, and the raw bytes, opened from the keyboard, are the golden
//   file's;
// - each step shows the statements of its part of main (as tools/sources.mjs reads them) whole,
//   marks as printing the one whose golden road calls show, and as making the value the others
//   whose golden road changes the object shown: a constructor or other member that is not const
//   run on it, or an `afterwards` line that gives it a value; a step that shows nothing marks
//   none;
// - the roads that the steps show, one after the other, are the golden roads, each statement's
//   under the step that holds it, and each a run of lines cut off nowhere, labelled, with each
//   function it names linked to a definition of that function in code.html;
// - a statement that runs no road is explained under its step;
// - each step of a program links to a heading of the guide page that holds the step's caption;
// - each example links to the heading of the guide that reads it, shows the commands of
//   examples/experiments.sh that build and trace it, names in the label of each road the -f
//   options they build it with, and links each step whose road the guide quotes to the heading
//   whose section quotes it; an example set beside a program shows, beside the road of each step
//   that shows a value, the golden road of that program's step of the same caption; an example
//   that copies a program shows the statements its golden roads have that the program's main
//   lacks, and its other statements take the program's roads;
// and unless no page of the site, nor any block of code in it, scrolls sideways at a phone's
// width, nor index.html at a desktop's; every URL of its pages leads to a file of the site, and
// to an element of the page where it names one; the site asks for no file that the folder lacks
// and for none outside --base, nor of another host; once the server is gone, the page still runs
// a program again and opens the guide; and opened from the file, it says why it runs nothing.
// Before the server goes, editor-test.mjs holds the editor of each program's main to what it
// says, in the same browser: each main built and run in the page, unchanged and with the edits
// of its table, and what it measures it prints last; once the server is gone, an edit is built
// and run from the caches. It leaves screenshots in --screenshots: phone.png and desktop.png,
// the whole page; example-<name>-phone.png and example-<name>-desktop.png, each example;
// guide-phone.png, guide-desktop.png and code-phone.png, a screen of each; and editor-*.png and
// edit-*.png, an edit with its output and road.
// What the page must show is read from the sources by expected.mjs.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {statements} from '../../tools/sources.mjs';
import {checkEditor, checkEditorOffline} from './editor-test.mjs';
import {readExpected} from './expected.mjs';
import {readmeTypes, serveFolder} from './static-host.mjs';

let options;
try {
  ({values: options} = parseArgs({options: Object.fromEntries(
      ['site', 'base', 'source-dir', 'npm-prefix', 'chromium', 'screenshots'].map((name) =>
        [name, {type: 'string'}]))}));
} catch (e) {
  console.error(`page-test: ${e.message}`);
  process.exit(2);
}
for (const name of ['site', 'base', 'source-dir', 'npm-prefix', 'chromium', 'screenshots']) {
  if (!options[name]) {
    console.error(`page-test: --${name} is required`);
    process.exit(2);
  }
}
if (!/^\/(?:.*\/)?$/.test(options.base)) {
  console.error(`page-test: --base is a path that starts and ends with '/', not '${options.base}'`);
  process.exit(2);
}

if (Number(process.versions.node.split('.')[0]) < 20) {
  console.error(`page-test: playwright-core needs node 20 or newer, not ${process.version}`);
  process.exit(1);
}
if (!fs.existsSync(options.chromium)) {
  console.error(`page-test: no Chromium at '${options.chromium}' (Debian: chromium)`);
  process.exit(1);
}
let chromium;
try {
  const require = createRequire(path.resolve(options['npm-prefix'], 'package.json'));
  ({chromium} = require('playwright-core'));
} catch {
  console.error(`page-test: playwright-core is not installed; run\n` +
                `  npm ci --prefix ${options['npm-prefix']}`);
  process.exit(1);
}

const {
  entries, examples, byName, golden, guideHeadings: guideHeadingsList, guideQuotes, commandsOf,
} = readExpected(options['source-dir']);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const failures = [];
const fail = (message) => failures.push(message);
// A statement's text as tools/roads writes it, from the text the page shows.
const statementText = (shown) => statements(`${shown}\n}`, 0).slice(0, -1).map((s) => s.text);

// Whether the golden road of a statement changes an object: runs on it a member that is not
// const, or gives it a value in an `afterwards` line.
function changes(road, object) {
  const on = new RegExp(`  this=${object}(?: \\(also [^)]*\\))?(?:  |$)`);
  const calls = road.filter((line) => on.test(line)).map((line) => line.trim().split('  ')[0]);
  return calls.some((call) => !/ const$/.test(call)) ||
      road.some((line) => new RegExp(`^ +afterwards (?:.*, )?${object} = `).test(line));
}

const allDone = () =>
  [...document.querySelectorAll('.runs')].every((section) => section.dataset.state === 'done');

// What the page shows of a program's run.
function shown(page, program) {
  return page.evaluate((name) => {
    const section = document.getElementById(name);
    if (!section) return null;
    const lines = (element) => (element.hidden || element.innerText === '' ?
      [] : element.innerText.split('\n'));
    return {
      stray: lines(section.querySelector('.stray')),
      whole: lines(section.querySelector('.out.whole') ?? {hidden: true}),
      steps: [...section.querySelectorAll('.step[data-caption]')].map((step) =>
        ({caption: step.dataset.caption, lines: lines(step.querySelector('.out'))})),
      status: section.querySelector('.status').innerText,
      stderr: lines(section.querySelector('.stderr')),
    };
  }, program);
}

async function checkTranscript(page, program, where) {
  const seen = await shown(page, program);
  if (!seen) {
    fail(`${program}, ${where}: not on the page`);
    return;
  }
  const lines = [...seen.stray, ...seen.whole, ...seen.steps.flatMap((step) => step.lines)];
  const want = golden[program].lines;
  for (let i = 0; i < Math.max(lines.length, want.length); ++i) {
    if (lines[i] !== want[i]) {
      fail(`${program}, ${where}: line ${i + 1} shows ${JSON.stringify(lines[i])}, the golden ` +
           `transcript has ${JSON.stringify(want[i])}`);
      break;
    }
  }
  if (seen.stray.length) fail(`${program}, ${where}: lines before the first caption`);
  if (seen.whole.length && seen.steps.length) {
    fail(`${program}, ${where}: its output shown whole, though its steps print captions`);
  }
  for (const step of seen.steps) {
    if (step.lines[0] !== step.caption) {
      fail(`${program}, ${where}: the step of ${JSON.stringify(step.caption)} starts with ` +
           `${JSON.stringify(step.lines[0])}`);
    }
  }
  if (!/^Exit status 0;/.test(seen.status)) fail(`${program}, ${where}: status '${seen.status}'`);
  if (seen.stderr.length) fail(`${program}, ${where}: standard error '${seen.stderr.join('\n')}'`);
}

// What the page shows of each step's statements and road, and of the road after the steps.
function shownSteps(page, program) {
  return page.evaluate((name) => {
    const section = document.getElementById(name);
    if (!section) return null;
    const box = (element) => {
      if (!element) return null;
      const {left, right} = element.getBoundingClientRect();
      const overflow = element.scrollWidth - element.clientWidth;
      return {visible: element.checkVisibility(), overflow, left, right};
    };
    const road = (figure) => figure && {
      text: figure.querySelector('pre')?.innerText ?? '',
      label: figure.querySelector('figcaption')?.innerText ?? '',
      labelLinks: [...figure.querySelectorAll('figcaption a')].map((a) => a.href),
      box: box(figure.querySelector('pre')),
      links: [...figure.querySelectorAll('pre a')].map((a) => ({text: a.innerText, href: a.href})),
    };
    const plain = section.querySelector('.statements .statement:not(.makes):not(.prints)') ??
        section.querySelector('.statements');
    const unmarked = plain && getComputedStyle(plain);
    return {
      width: document.documentElement.clientWidth,
      steps: [...section.querySelectorAll('.step')].map((step) => ({
        code: step.querySelector('.statements')?.innerText ?? null,
        box: box(step.querySelector('.statements')),
        statements: [...step.querySelectorAll('.statements .statement')].map((s) => {
          const style = getComputedStyle(s);
          return {
            text: s.innerText,
            prints: s.classList.contains('prints') &&
                style.borderLeftColor !== unmarked.borderLeftColor,
            makes: s.classList.contains('makes') &&
                style.backgroundColor !== unmarked.backgroundColor,
          };
        }),
        notes: [...step.querySelectorAll('.note')].filter((n) => n.checkVisibility())
            .map((n) => n.querySelector('summary')?.innerText ?? ''),
        road: road(step.querySelector('.road:not(.beside):not(.clang)')),
        beside: road(step.querySelector('.road.beside')),
        clang: road(step.querySelector('.road.clang')),
        compilers: step.querySelector('p.compilers')?.innerText ?? null,
        quoted: [...step.querySelectorAll('a.quoted')].map((a) => a.href),
      })),
      ending: road(section.querySelector('.ending .road')),
      runs: section.classList.contains('runs') && section.querySelector('.again') !== null,
      reads: section.querySelector('.reads a.section')?.href ?? null,
      readsText: section.querySelector('.reads')?.innerText ?? '',
      commands: section.querySelector('.commands pre')?.innerText ?? null,
      commandsBox: box(section.querySelector('.commands pre')),
    };
  }, program);
}

// Holds each step's statements, marks and road to main and the golden roads, and what an
// example shows besides; returns the links of the functions in the roads, {href, text}, and
// the links of the steps to the sections of the guide that quote their roads.
async function checkSteps(page, program, where) {
  const seen = await shownSteps(page, program);
  const want = golden[program];
  const entry = byName[program];
  const links = [];
  const quoted = [];
  if (!seen) {
    fail(`${program}, ${where}: not on the page`);
    return {links, quoted};
  }
  const about = (i) => `${program}, ${where}, step ${i + 1}`;
  const commands = examples.includes(program) ? commandsOf(program) : null;
  const flags = (commands ?? '').split(/\s+/).filter((word) => /^-f/.test(word));
  const checkRoad = (road, statementsWithRoads, what) => {
    const text = statementsWithRoads.flatMap((s) => [s.text, ...s.road]).join('\n');
    if (!road) {
      if (text) fail(`${what}: no road shown`);
      return;
    }
    if (road.text !== text) {
      const [shown, want] = [road.text.split('\n'), text.split('\n')];
      const at = shown.findIndex((line, i) => line !== want[i]);
      const i = at === -1 ? shown.length : at;
      fail(`${what}: line ${i + 1} of the road shows ${JSON.stringify(shown[i])}, the golden ` +
           `roads have ${JSON.stringify(want[i])}`);
    }
    if (!/\bgdb\b/.test(road.label) || !/\bDebug\b/.test(road.label)) {
      fail(`${what}: the road is not labelled as measured under gdb on a Debug build: ` +
           `'${road.label}'`);
    }
    const {visible, overflow, left, right} = road.box;
    if (!visible || overflow > 0 || left < 0 || right > seen.width) {
      fail(`${what}: the road is not shown whole (visible ${visible}, ${overflow} px more than ` +
           `its box, from ${left} to ${right} px of ${seen.width})`);
    }
    const functions = statementsWithRoads.flatMap((s) => s.road)
        .filter((line) => !line.trim().startsWith('afterwards '))
        .map((line) => line.trim().split('  ')[0]);
    if (!same(road.links.map((l) => l.text), functions)) {
      fail(`${what}: the road links ${JSON.stringify(road.links.map((l) => l.text))}, not each ` +
           `function it names, ${JSON.stringify(functions)}`);
    }
    links.push(...road.links);
  };
  const checkFlags = (road, what) => {
    const missing = flags.filter((flag) => !road.label.includes(flag));
    if (road && missing.length) {
      fail(`${what}: the road's label does not say it was built with ${missing.join(' ')}: ` +
           `'${road.label}'`);
    }
  };

  if (seen.steps.length !== want.steps.length) {
    fail(`${program}, ${where}: ${seen.steps.length} steps shown, main has ${want.steps.length}`);
  }
  want.steps.forEach((step, i) => {
    const shown = seen.steps[i];
    if (!shown) return;
    const lines = step.lines.join('\n');
    if (shown.code !== lines) {
      fail(`${about(i)}: the statements shown are ${JSON.stringify(shown.code)}, not ` +
           `${JSON.stringify(lines)}`);
    }
    const {visible, overflow, left, right} = shown.box ?? {};
    if (!visible || overflow > 0 || left < 0 || right > seen.width) {
      fail(`${about(i)}: the statements are not shown whole (visible ${visible}, ${overflow} px ` +
           `more than their box, from ${left} to ${right} px of ${seen.width})`);
    }
    const texts = shown.statements.map((s) => statementText(s.text));
    if (!same(texts, step.statements.map((s) => [s.text]))) {
      fail(`${about(i)}: the statements marked out are ${JSON.stringify(texts)}`);
    }
    const statementsHere = step.statements;
    const printing = statementsHere.findIndex((s) => s.road?.some((l) => /::show\(/.test(l)));
    const object = printing === -1 ? null :
      /  this=(\S+)/.exec(statementsHere[printing].road.find((l) => /::show\(/.test(l)))[1];
    statementsHere.forEach((s, j) => {
      const marks = shown.statements[j] ?? {};
      if (marks.prints !== (j === printing)) {
        fail(`${about(i)}: '${s.text}' is ${marks.prints ? '' : 'not '}marked as the statement ` +
             `that printed, and its golden road says it ${j === printing ? 'did' : 'did not'}`);
      }
      const makes = object !== null && j !== printing && s.road !== null &&
          changes(s.road, object);
      if (marks.makes !== makes) {
        fail(`${about(i)}: '${s.text}' is ${marks.makes ? '' : 'not '}marked as making the ` +
             `value, and ${object === null ? 'the step shows none' : `its golden road says it ${
               makes ? 'changes' : 'does not change'} ${object}`}`);
      }
      if (!s.road && !shown.notes.some((note) => note.includes(s.text))) {
        fail(`${about(i)}: '${s.text}' runs no road, and no note under the step says what it does`);
      }
    });
    checkRoad(shown.road, statementsHere.filter((s) => s.road), about(i));
    if (shown.road) checkFlags(shown.road, about(i));

    // Where clang++ takes another road, both roads, each labelled with its compiler, and a note
    // that says so; elsewhere one road, labelled as that of both.
    if (statementsHere.some((s) => s.clangRoad)) {
      checkRoad(shown.clang, statementsHere.filter((s) => s.road)
          .map((s) => ({...s, road: s.clangRoad ?? s.road})), `${about(i)}, clang++'s`);
      if (!/with g\+\+/.test(shown.road?.label) || !/with clang\+\+/.test(shown.clang?.label) ||
          !/g\+\+ and clang\+\+ take two roads/.test(shown.compilers ?? '')) {
        fail(`${about(i)}: clang++ takes another road, and the page does not show both, ` +
             `each labelled with its compiler, and say so: '${shown.road?.label}', ` +
             `'${shown.clang?.label}', '${shown.compilers}'`);
      }
    } else if (shown.clang || (shown.road && !/g\+\+ and clang\+\+ agree/.test(shown.road.label))) {
      fail(`${about(i)}: g++ and clang++ take one road, and the page does not say so`);
    }

    // The road of the same step of the program an example is set beside.
    const base = entry.beside && step.caption !== null ? golden[entry.beside] : null;
    const baseIndex = base ? base.steps.findIndex((b) => b.caption === step.caption) : -1;
    if (base && baseIndex !== -1) {
      checkRoad(shown.beside, base.steps[baseIndex].statements.filter((s) => s.road),
          `${about(i)}, beside it ${entry.beside}'s`);
      const to = shown.beside?.labelLinks.map((href) => new URL(href).hash) ?? [];
      if (!to.includes(`#${entry.beside}-${baseIndex + 1}`)) {
        fail(`${about(i)}: the road beside it does not link to ${entry.beside}'s step ` +
             `${baseIndex + 1}, of the same caption: ${JSON.stringify(to)}`);
      }
    } else if (shown.beside) {
      fail(`${about(i)}: a road beside it, and no step of the same caption to take it from`);
    }

    // The sections of the guide that quote the roads of the step's statements.
    const here = new Set(step.statements.map((s) => s.text));
    const headings = new Set(guideQuotes
        .filter((q) => q.program === program && q.statements.some((t) => here.has(t)))
        .map((q) => guideHeadingsList.filter((h) => h.line < q.line).at(-1)));
    if (examples.includes(program) && shown.quoted.length !== headings.size) {
      fail(`${about(i)}: ${shown.quoted.length} links to the guide's sections that quote its ` +
           `roads, and the guide quotes them under ${headings.size} headings`);
    }
    quoted.push(...shown.quoted.map((href) => ({href, step: step.statements, what: about(i)})));
  });
  checkRoad(seen.ending, want.ending, `${program}, ${where}, after the steps`);
  if (seen.ending) checkFlags(seen.ending, `${program}, ${where}, after the steps`);

  if (examples.includes(program)) {
    if (commands === null) fail(`${program}: examples/experiments.sh has no commands for it`);
    if (seen.commands !== commands) {
      fail(`${program}, ${where}: the commands shown are ${JSON.stringify(seen.commands)}, not ` +
           `those of examples/experiments.sh, ${JSON.stringify(commands)}`);
    }
    const {visible, overflow, left, right} = seen.commandsBox ?? {};
    if (!visible || overflow > 0 || left < 0 || right > seen.width) {
      fail(`${program}, ${where}: the commands are not shown whole`);
    }
    if (!seen.reads) fail(`${program}, ${where}: no link to the guide's section that reads it`);
    const says = entry.transcript ? null : entry.copies ? `prints what ${entry.copies} prints` :
      'prints nothing';
    if (seen.runs !== Boolean(entry.transcript) || (says && !seen.readsText.includes(says))) {
      fail(`${program}, ${where}: the page ${seen.runs ? 'runs' : 'does not run'} it, and says ` +
           `'${seen.readsText}'`);
    }
  }
  if (entry.copies) {
    // The statements not shown take the roads of the program copied.
    const base = golden[entry.copies].roads;
    let at = 0;
    for (const other of want.others.filter((r) => r.text !== '}')) {
      const found = base.findIndex((r, i) => i >= at && r.text === other.text);
      if (found === -1 || !same(base[found].road, other.road)) {
        fail(`${program}: the road of '${other.text}', not shown, is not the one it takes in ` +
             `${entry.copies}`);
      }
      at = found + 1;
    }
  }
  return {links, quoted};
}

// Fails where the page scrolls sideways, or a block of code or table in it does.
async function checkWidth(page, what) {
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    boxes: [...document.querySelectorAll('pre, .table')]
        .filter((box) => box.checkVisibility() && box.scrollWidth > box.clientWidth)
        .map((box) => `${box.innerText.slice(0, 40)}... (${box.scrollWidth - box.clientWidth} px)`),
  }));
  if (widths.page > 0) fail(`${what}: the page is ${widths.page} px too wide`);
  if (widths.boxes.length) {
    fail(`${what}: ${widths.boxes.length} blocks scroll sideways: ` +
         widths.boxes.slice(0, 3).join('; '));
  }
}

// The parameters of a function as gdb names it, or of a function's head in the source: the text
// inside the parentheses after `name`, split at its commas.
function parameters(text, name) {
  const open = text.indexOf(`${name}(`) + name.length;
  if (open < name.length) return null;
  let depth = 0;
  for (let i = open; i < text.length; ++i) {
    depth += text[i] === '(' ? 1 : text[i] === ')' ? -1 : 0;
    if (depth === 0) {
      const inside = text.slice(open + 1, i).trim();
      return inside ? inside.split(',').map((p) => p.trim()) : [];
    }
  }
  return null;
}

// Whether a parameter of the source, "const Matrix& p", is of the type that gdb writes,
// "Matrix const&": the same words, std::int16_t for short, and the same & or *.
function ofType(parameter, type) {
  const words = type.replace(/[*&]/g, ' ').split(' ').filter((w) => w && w !== 'const')
      .map((w) => (w === 'short' ? '(?:short|std::int16_t)' : w));
  const marks = (t) => t.replace(/[^*&]/g, '');
  return words.every((w) => new RegExp(`(?:^|[^\\w:])${w}\\b`).test(parameter)) &&
    marks(parameter) === marks(type);
}

// Each function's link leads to code.html, to a definition of that function: its head names
// the function with parameters of the types that gdb names, it ends with a closing brace or is
// defaulted, and a const member's head says const; the == that a defaulted <=> declares leads
// to that <=>.
async function checkDefinitions(page, links) {
  const targets = new Map(links.map((l) => [l.href, l.text]));
  const ids = [...targets.keys()].map((href) => new URL(href));
  const code = new URL('code.html', base).href;
  const elsewhere = ids.find((url) => url.origin + url.pathname !== code);
  if (elsewhere) fail(`a function's link leads elsewhere than code.html: ${elsewhere}`);
  await page.goto(`${base}code.html`);
  const found = await page.evaluate((hashes) => hashes.map((hash) => {
    const element = document.getElementById(decodeURIComponent(hash.slice(1)));
    const lines = element ? [...element.querySelectorAll('.line')].map((l) => l.innerText) : [];
    return {definition: element?.classList.contains('definition') ?? false, lines};
  }), ids.map((url) => url.hash));
  [...targets.values()].forEach((name, i) => {
    const {definition, lines} = found[i];
    const short = name.replace(/\(.*$/, '').replace(/^(?:\w+::)*(?=~?\w+$|operator)/, '');
    const head = lines.slice(0, lines.findIndex((l) => /\{|= default;/.test(l)) + 1).join(' ');
    const want = parameters(name, short);
    // A defaulted <=> declares the == of its class with the same parameters, on its own lines.
    const declaredBy = short === 'operator==' && /operator<=>.*= default;/.test(head) ?
      'operator<=>' : short;
    const got = parameters(head, declaredBy);
    if (!definition || !got || got.length !== want.length ||
        got.some((parameter, j) => !ofType(parameter, want[j])) ||
        !/(?:\}|= default;)\s*(?:\/\/.*)?$/.test(lines.at(-1) ?? '') ||
        (/\) const$/.test(name) && !/\)\s*const\b/.test(head))) {
      fail(`the link of ${name}, ${ids[i].href}, leads to no definition of it: ` +
           `${JSON.stringify(lines.slice(0, 2))}`);
    }
  });
}

// Tabs on from the program's button that runs it again to its raw bytes, opens them with Enter,
// and holds the hex dump to the golden bytes.
async function checkRawBytes(page, program) {
  const summary = `#${program} .raw summary`;
  await page.focus(`#${program} .again`);
  let reached = false;
  for (let presses = 0; presses < 200 && !reached; ++presses) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate((s) => document.activeElement.matches(s), summary);
  }
  if (!reached) {
    fail(`${program}: Tab never reaches the raw bytes`);
    return;
  }
  await page.keyboard.press('Enter');
  const dump = page.locator(`#${program} .hex`);
  await dump.waitFor({state: 'visible'});
  const bytes = [];
  for (const row of (await dump.innerText()).split('\n')) {
    const match = /^([0-9a-f]{4}) {2}([0-9a-f]{2}(?: [0-9a-f]{2})*)$/.exec(row);
    if (!match || parseInt(match[1], 16) !== bytes.length) {
      fail(`${program}: the raw bytes hold the row '${row}' at offset ${bytes.length}`);
      return;
    }
    bytes.push(...match[2].split(' ').map((pair) => parseInt(pair, 16)));
  }
  if (!Buffer.from(bytes).equals(golden[program].bytes)) {
    fail(`${program}: the raw bytes are not those of the golden file`);
  }
}

// Each step of a program leads to a heading of guide.html that holds its caption; each example
// to the heading of the guide that programs.json names; and each link of an example's step to a
// heading whose section quotes the road of one of the step's statements. Returns the links of
// the programs' steps.
async function checkGuideLinks(page, base, quoted) {
  const links = await page.$$eval('.program:not(.example) .step', (steps) => steps.map((step) =>
    ({href: step.querySelector('a.section')?.href, caption: step.dataset.caption})));
  const reads = await page.$$eval('.example', (sections) => sections.map((section) =>
    ({name: section.id, href: section.querySelector('.reads a.section')?.href})));
  await page.goto(`${base}guide.html`);
  const headings = await page.$$eval('h1, h2, h3, h4, h5, h6', (all) => all.map((h) => {
    const blocks = [];
    for (let e = h.nextElementSibling; e && !/^H[1-6]$/.test(e.tagName); e = e.nextElementSibling) {
      if (e.tagName === 'PRE') blocks.push(e.innerText.split('\n'));
    }
    return {id: h.id, text: h.textContent, code: [...h.querySelectorAll('code')]
        .map((c) => c.textContent), blocks};
  }));
  const headingOf = (href) => {
    const url = href ? new URL(href) : null;
    return url && url.origin + url.pathname === new URL('guide.html', base).href ?
      headings.find((h) => h.id === decodeURIComponent(url.hash.slice(1))) : undefined;
  };
  for (const {href, caption} of links) {
    if (!headingOf(href)?.code.includes(caption)) {
      fail(`the link of ${JSON.stringify(caption)}, ${href}, leads to no heading that holds it`);
    }
  }
  for (const {name, href} of reads) {
    const want = byName[name]?.guide.replace(/`/g, '');
    if (headingOf(href)?.text !== want) {
      fail(`${name}: the link to the section that reads it, ${href}, leads to no heading ` +
           `'${want}'`);
    }
  }
  for (const {href, step, what} of quoted) {
    const quotes = (block) => step.some((s) => s.road && block.some((line, i) =>
      line === s.text && block[i + 1] === s.road[0]));
    if (!headingOf(href)?.blocks.some(quotes)) {
      fail(`${what}: the link ${href} leads to no section that quotes the road of its statements`);
    }
  }
  return links;
}

// The guide's contents, on guide.html and on index.html, are its sections (the headings of level
// 2) and their parts (level 3), in order, each linked to its heading: on the guide a section
// one click away from the contents and a part two, the part's list opened first; on the page
// both one click away from the contents, which the page's own contents lead to. From every
// heading of the guide the bar at the top of the screen leads back to the contents, and a heading
// reached by its link is not under that bar.
async function checkContents(page, base, where) {
  const want = guideHeadingsList.filter((h) => h.level === 2 || h.level === 3)
      .map((h) => ({level: h.level, text: h.text.replace(/`/g, '')}));
  const listed = (selector) => page.$$eval(`${selector} a`, (links) => links.map((a) => ({
    level: a.closest('details') ? 3 : 2,
    text: a.textContent,
    href: a.href,
    visible: a.checkVisibility(),
    opens: a.closest('details')?.querySelector('summary').checkVisibility() ?? false,
  })));
  const compare = (got, what) => {
    const texts = got.map(({level, text}) => ({level, text}));
    if (!same(texts, want)) {
      const at = want.findIndex((w, i) => !same(w, texts[i]));
      fail(`${what}: the contents list ${JSON.stringify(texts[at])} where the guide's heading ` +
           `${at + 1} is ${JSON.stringify(want[at])}`);
    }
  };
  await page.goto(`${base}index.html`);
  const toGuide = await page.$$eval('header nav a[href="#guide"]', (a) => a.length === 1 &&
      a[0].checkVisibility());
  if (!toGuide) fail(`index.html, ${where}: its contents do not lead to the guide's`);
  const onPage = await listed('#guide nav.guide-contents');
  compare(onPage, `index.html, ${where}`);
  const hidden = onPage.filter((l) => !l.visible);
  if (hidden.length) fail(`index.html, ${where}: ${hidden.length} of the guide's sections hidden`);

  await page.goto(`${base}guide.html`);
  const onGuide = await listed('#contents');
  compare(onGuide, `guide.html, ${where}`);
  const far = onGuide.filter((l) => (l.level === 2 ? !l.visible : !l.opens));
  if (far.length) fail(`guide.html, ${where}: ${far.length} sections more than two clicks away`);
  const guide = new URL('guide.html', base).href;
  const targets = [...onPage, ...onGuide].map((l) => new URL(l.href))
      .filter((url) => url.origin + url.pathname !== guide).map(String);
  if (targets.length) fail(`${where}: contents that lead elsewhere than guide.html: ${targets[0]}`);
  const ids = onGuide.map((l) => decodeURIComponent(new URL(l.href).hash.slice(1)));
  if (!same(ids, onPage.map((l) => decodeURIComponent(new URL(l.href).hash.slice(1))))) {
    fail(`${where}: the contents of the page and of the guide lead to other headings`);
  }
  const stranded = [];
  for (const [i, id] of ids.entries()) {
    await page.goto(`${base}guide.html#${encodeURIComponent(id)}`);
    const at = await page.evaluate((target) => {
      const heading = document.getElementById(target);
      const back = document.querySelector('header a[href="#contents"]');
      const bar = back?.closest('header').getBoundingClientRect();
      const link = back?.getBoundingClientRect();
      return {
        text: heading?.textContent ?? null,
        below: heading && bar ? heading.getBoundingClientRect().top >= bar.bottom - 1 : false,
        back: Boolean(link) && back.checkVisibility() && link.top >= 0 &&
            link.bottom <= window.innerHeight,
      };
    }, id);
    if (at.text !== want[i].text || !at.below || !at.back) stranded.push({id, ...at});
  }
  if (stranded.length) {
    fail(`guide.html, ${where}: ${stranded.length} headings not reached whole, or without the ` +
         `way back to the contents: ${JSON.stringify(stranded.slice(0, 3))}`);
  }
}

// Every URL of each page of the site, of a link or of a file it loads, leads into the site: to a
// file of it, and where it names a fragment of a page, to an element of that id there.
async function checkLinks(page, root) {
  const pages = fs.readdirSync(root).filter((file) => file.endsWith('.html'));
  const found = {};
  for (const file of pages) {
    await page.goto(new URL(file, base).href);
    found[file] = await page.evaluate(() => ({
      ids: [...document.querySelectorAll('[id]')].map((e) => e.id),
      urls: [...document.querySelectorAll('[href], [src]')].map((e) =>
        new URL(e.getAttribute('href') ?? e.getAttribute('src'), document.baseURI).href),
    }));
  }
  for (const [file, {urls}] of Object.entries(found)) {
    for (const href of new Set(urls.filter((u) => !u.startsWith('data:')))) {
      const url = new URL(href);
      let name = href.startsWith(base) ?
        decodeURIComponent(url.pathname.slice(new URL(base).pathname.length)) : null;
      if (name === '' || name?.endsWith('/')) name += 'index.html';
      const target = name && fs.statSync(path.join(root, name), {throwIfNoEntry: false});
      const id = decodeURIComponent(url.hash.slice(1));
      if (!target?.isFile()) {
        fail(`${file}: the URL ${href} leads to no file of the site`);
      } else if (id && found[name] && !found[name].ids.includes(id)) {
        fail(`${file}: the URL ${href} leads to no element '${id}' of ${name}`);
      }
    }
  }
}

const site = path.resolve(options.site);
const readme = path.join(site, 'README.txt');
const types = fs.existsSync(readme) ? readmeTypes(fs.readFileSync(readme, 'utf8')) : {};
if (Object.keys(types).length === 0) {
  console.error(`page-test: no ${readme} that gives the types of the site's files`);
  process.exit(1);
}
const {server, base, unserved, sent} = await serveFolder(site, options.base, types);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'opdemo-chromium-'));
fs.mkdirSync(options.screenshots, {recursive: true});
const context = await chromium.launchPersistentContext(profile, {
  executablePath: options.chromium,
  headless: true,
  chromiumSandbox: process.getuid() !== 0,  // as root Chromium runs only without its sandbox
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(30000);
  page.on('pageerror', (error) => fail(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') fail(`console: ${message.text()} (${message.location().url})`);
  });
  context.on('request', (request) => {
    const url = new URL(request.url());
    if (/^https?:$/.test(url.protocol) && url.origin !== new URL(base).origin) {
      fail(`the site asked for ${url}, of another host`);
    }
  });

  const functionLinks = [];
  const quoted = [];
  const shots = async (suffix) => {
    await page.screenshot({path: path.join(options.screenshots, `${suffix}.png`), fullPage: true});
    for (const name of examples) {
      const section = page.locator(`[id="${name}"]`);
      if (await section.count() === 1) {
        await section.screenshot(
            {path: path.join(options.screenshots, `example-${name}-${suffix}.png`)});
      }
    }
  };
  await page.setViewportSize({width: 390, height: 844});
  await page.goto(base);
  await page.waitForFunction(allDone);
  for (const entry of entries) {
    if (entry.transcript) await checkTranscript(page, entry.name, 'phone width');
    const found = await checkSteps(page, entry.name, 'phone width');
    functionLinks.push(...found.links);
    quoted.push(...found.quoted);
  }
  await checkWidth(page, 'index.html at a phone\'s width');
  await shots('phone');

  await page.setViewportSize({width: 1280, height: 900});
  await page.reload();
  await page.waitForFunction(allDone);
  for (const entry of entries) {
    if (entry.transcript) await checkTranscript(page, entry.name, 'desktop width');
    await checkSteps(page, entry.name, 'desktop width');
    if (entry.transcript) await checkRawBytes(page, entry.name);
  }
  await checkWidth(page, 'index.html at a desktop\'s width');
  await shots('desktop');
  const links = await checkGuideLinks(page, base, quoted);
  await checkDefinitions(page, functionLinks);
  await checkContents(page, base, 'desktop width');
  await checkLinks(page, site);

  // The guide and the sources at a phone's width, and a screen of each, at the last step's
  // section and at the definition of the first function of the roads that is a postfix step.
  const last = links[links.length - 1];
  const definition = functionLinks.find((l) => /\(int\)$/.test(l.text)) ?? functionLinks[0];
  await page.setViewportSize({width: 390, height: 844});
  await checkContents(page, base, 'phone width');
  for (const [file, href, shot] of [['guide.html', last.href, 'guide-phone.png'],
    ['code.html', definition?.href, 'code-phone.png']]) {
    await page.goto(`${base}${file}`);
    await checkWidth(page, `${file} at a phone's width`);
    if (href) {
      await page.goto(href);
      await page.screenshot({path: path.join(options.screenshots, shot)});
    }
  }
  await page.setViewportSize({width: 1280, height: 900});
  await page.goto(last.href);
  await page.screenshot({path: path.join(options.screenshots, 'guide-desktop.png')});

  const figures = await checkEditor({page, base, sent, golden, entries, options, profile, fail,
    checkWidth});
  await page.setViewportSize({width: 1280, height: 900});

  // Offline: the service worker controls the page, then the server goes away.
  await page.goto(base);
  await page.waitForFunction(allDone);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
      {timeout: 10000}).catch(() => fail('the service worker never took control of the page'));
  await new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  await page.click('#matrixdemo .again');
  await page.waitForFunction(allDone);
  await checkTranscript(page, 'matrixdemo', 'run again offline');
  await page.goto(last.href);
  const target = decodeURIComponent(new URL(last.href).hash.slice(1));
  if (await page.locator(`[id="${target}"]`).count() !== 1) {
    fail(`offline, ${last.href} has no heading '${target}'`);
  }
  await checkEditorOffline({page, base, golden, fail, figures});
  printFigures(figures);

  // Opened from the file, where Chromium starts no worker for it, each program says so.
  await page.goto(new URL('index.html', `file://${site}/`).href);
  await page.waitForFunction(() => [...document.querySelectorAll('.runs')]
      .every((section) => section.dataset.state === 'not-run'));
  const statuses = await page.$$eval('.runs .status', (all) => all.map((s) => s.innerText));
  const unexplained = statuses.find((status) => !/README\.txt/.test(status));
  if (unexplained !== undefined) fail(`opened from the file, a program says '${unexplained}'`);
} catch (error) {
  fail(`the test stopped: ${error.message}`);
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

// The editor's figures, as docs/platforms.md quotes them.
function printFigures(f) {
  const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
  console.log([
    'page test: the editor, measured:',
    `  cold visit, from the link to the output: ${f.coldSeconds.toFixed(1)} s, ${
      mb(f.coldCompilerBytes)} of the compiler sent`,
    `  a second build of the same main: ${f.secondBuildSeconds.toFixed(2)} s`,
    `  an offline visit, from the link to the output: ${f.offlineSeconds.toFixed(1)} s`,
    `  Chromium's processes with the editor open: ${f.memory.rss} MB resident, ${
      f.memory.pss} MB proportional`,
    `  the site: ${mb(f.siteBytes)}, of which the compiler ${mb(f.compilerBytes)}`,
    `  the editor's checks: ${f.editorSeconds.toFixed(0)} s, in which the native builds of its ` +
      `edits and tools/roads on them took the first ${f.nativeSeconds?.toFixed(0)} s`,
  ].join('\n'));
}

// What the host could not serve comes first: the other failures tend to follow from it.
failures.unshift(...[...new Set(unserved)].map((asked) => (asked.startsWith(options.base) ?
  `the site asked for ${asked}, which ${options.site} lacks` :
  `the site asked for ${asked}, outside ${options.base}`)));
if (failures.length) {
  console.error(`page test failed:\n${[...new Set(failures)].map((f) => `  ${f}`).join('\n')}`);
  process.exit(1);
}
console.log(`page test passed; screenshots in ${options.screenshots}`);
