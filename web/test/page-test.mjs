// node page-test.mjs --site DIR --source-dir DIR --npm-prefix DIR --chromium FILE
//                    --screenshots DIR
//
// The site in headless Chromium, driven by playwright-core (installed under --npm-prefix by
// `npm ci` from the package files next to this script) and served by this script from 127.0.0.1
// only. For each program of web/programs.json, at a phone's width and at a desktop's, it fails
// unless
// - the lines that the page shows under the program's steps are its golden transcript decoded
//   from code page 866, line for line, trailing spaces included, and each step starts with its
//   own caption;
// - each step shows the statements of its part of main (as tools/sources.mjs reads them) whole,
//   marks as printing the one whose golden road calls show, and as making the value the others
//   whose golden road changes the object shown: a constructor or other member that is not const
//   run on it, or an `afterwards` line that gives it a value;
// - the roads that the steps show, one after the other, are the golden roads, each statement's
//   under the step that holds it, and each a run of lines cut off nowhere, labelled, with each
//   function it names linked to a definition of that function in code.html;
// - a statement that runs no road is explained under its step;
// - the page says exit status 0, and shows nothing on standard error;
// - the raw bytes, opened from the keyboard, are the golden file's;
// - each step's link leads to a heading of the guide page that holds the step's caption;
// and unless no page of the site, nor any block of code in it, scrolls sideways at a phone's
// width, and, once the server is gone, the page still runs a program again and opens the
// guide. It leaves screenshots in --screenshots: phone.png and desktop.png, the whole page, and
// guide-phone.png, guide-desktop.png and code-phone.png, a screen of each.
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {mainSteps, readRoads, readTranscript, statements} from '../../tools/sources.mjs';

let options;
try {
  ({values: options} = parseArgs({options: Object.fromEntries(
      ['site', 'source-dir', 'npm-prefix', 'chromium', 'screenshots'].map((name) =>
        [name, {type: 'string'}]))}));
} catch (e) {
  console.error(`page-test: ${e.message}`);
  process.exit(2);
}
for (const name of ['site', 'source-dir', 'npm-prefix', 'chromium', 'screenshots']) {
  if (!options[name]) {
    console.error(`page-test: --${name} is required`);
    process.exit(2);
  }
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

const here = path.dirname(fileURLToPath(import.meta.url));
const source = (file) => path.join(options['source-dir'], file);
const listed = JSON.parse(fs.readFileSync(path.join(here, '..', 'programs.json'), 'utf8'));
const programs = listed.map((p) => p.name);
const golden = Object.fromEntries(listed.map((program) => {
  const {bytes, lines} = readTranscript(source(`${program.golden}.out`));
  const roadsText = fs.readFileSync(source(`${program.golden}.roads`), 'utf8');
  const {steps} = mainSteps(fs.readFileSync(source(program.main), 'utf8'), program.main);
  return [program.name, {
    bytes, lines: lines.map((l) => l.text), steps,
    roadsText, roads: readRoads(roadsText, `${program.golden}.roads`),
  }];
}));
const failures = [];
const fail = (message) => failures.push(message);
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
// A statement's text as tools/roads writes it, from the text the page shows.
const statementText = (shown) => statements(`${shown}\n}`, 0).slice(0, -1).map((s) => s.text);

// What the golden road of a statement says of an object: whether it prints it (calls show on
// it) and whether it changes it.
function roadOf(road, object) {
  const on = new RegExp(`  this=${object}(?: \\(also [^)]*\\))?(?:  |$)`);
  const calls = road.filter((line) => on.test(line)).map((line) => line.trim().split('  ')[0]);
  return {
    prints: calls.some((call) => /::show\(/.test(call)),
    changes: calls.some((call) => !/ const$/.test(call)) ||
        road.some((line) => new RegExp(`^ +afterwards (?:.*, )?${object} = `).test(line)),
  };
}

// The site's files, to 127.0.0.1 only; nothing may be kept by the browser's cache, so that what
// works without the server works through the site's service worker.
function serve(root) {
  const types = {'.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript'};
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    const found = fs.statSync(file, {throwIfNoEntry: false})?.isFile();
    if (!file.startsWith(root + path.sep) || !found) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const allDone = () =>
  [...document.querySelectorAll('.program')].every((section) => section.dataset.state === 'done');

// What the page shows of a program's run.
function shown(page, program) {
  return page.evaluate((name) => {
    const section = document.getElementById(name);
    const lines = (element) => (element.hidden || element.innerText === '' ?
      [] : element.innerText.split('\n'));
    return {
      stray: lines(section.querySelector('.stray')),
      steps: [...section.querySelectorAll('.step')].map((step) =>
        ({caption: step.dataset.caption, lines: lines(step.querySelector('.out'))})),
      status: section.querySelector('.status').innerText,
      stderr: lines(section.querySelector('.stderr')),
    };
  }, program);
}

async function checkTranscript(page, program, where) {
  const seen = await shown(page, program);
  const lines = [...seen.stray, ...seen.steps.flatMap((step) => step.lines)];
  const want = golden[program].lines;
  for (let i = 0; i < Math.max(lines.length, want.length); ++i) {
    if (lines[i] !== want[i]) {
      fail(`${program}, ${where}: line ${i + 1} shows ${JSON.stringify(lines[i])}, the golden ` +
           `transcript has ${JSON.stringify(want[i])}`);
      break;
    }
  }
  if (seen.stray.length) fail(`${program}, ${where}: lines before the first caption`);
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
    const box = (element) => {
      if (!element) return null;
      const {left, right} = element.getBoundingClientRect();
      const overflow = element.scrollWidth - element.clientWidth;
      return {visible: element.checkVisibility(), overflow, left, right};
    };
    const road = (figure) => figure && {
      text: figure.querySelector('pre')?.innerText ?? '',
      label: figure.querySelector('figcaption')?.innerText ?? '',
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
        road: road(step.querySelector('.road')),
      })),
      ending: road(section.querySelector('.ending .road')),
    };
  }, program);
}

// Holds each step's statements, marks and road to main and the golden roads; returns the links
// of the functions in the roads, {href, text}.
async function checkSteps(page, program, where) {
  const seen = await shownSteps(page, program);
  const want = golden[program];
  const links = [];
  const about = (i) => `${program}, ${where}, step ${i + 1}`;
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

  if (seen.steps.length !== want.steps.length) {
    fail(`${program}, ${where}: ${seen.steps.length} steps shown, main has ${want.steps.length}`);
  }
  let next = 0;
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
    const statementsHere = step.statements.map((s) => {
      const road = want.roads[next]?.text === s.text ? want.roads[next++].road : null;
      return {text: s.text, road};
    });
    const printing = statementsHere.findIndex((s) => s.road?.some((l) => /::show\(/.test(l)));
    const object = printing === -1 ? null :
      /  this=(\S+)/.exec(statementsHere[printing].road.find((l) => /::show\(/.test(l)))[1];
    statementsHere.forEach((s, j) => {
      const marks = shown.statements[j] ?? {};
      if (marks.prints !== (j === printing)) {
        fail(`${about(i)}: '${s.text}' is ${marks.prints ? '' : 'not '}marked as the statement ` +
             `that printed, and its golden road says it ${j === printing ? 'did' : 'did not'}`);
      }
      const makes = j !== printing && s.road !== null && roadOf(s.road, object).changes;
      if (marks.makes !== makes) {
        fail(`${about(i)}: '${s.text}' is ${marks.makes ? '' : 'not '}marked as making the ` +
             `value, and its golden road says it ${makes ? 'changes' : 'does not change'} ` +
             object);
      }
      if (!s.road && !shown.notes.some((note) => note.includes(s.text))) {
        fail(`${about(i)}: '${s.text}' runs no road, and no note under the step says what it does`);
      }
    });
    checkRoad(shown.road, statementsHere.filter((s) => s.road), about(i));
  });
  checkRoad(seen.ending, want.roads.slice(next), `${program}, ${where}, after the steps`);
  return links;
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
// the function with parameters of the types that gdb names, it ends with a closing brace, and a
// const member's head says const.
async function checkDefinitions(page, links) {
  const targets = new Map(links.map((l) => [l.href, l.text]));
  const ids = [...targets.keys()].map((href) => new URL(href));
  const elsewhere = ids.find((url) => url.pathname !== '/code.html');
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
    const head = lines.slice(0, lines.findIndex((l) => l.includes('{')) + 1).join(' ');
    const want = parameters(name, short);
    const got = parameters(head, short);
    if (!definition || !got || got.length !== want.length ||
        got.some((parameter, j) => !ofType(parameter, want[j])) ||
        !/\}\s*$/.test(lines.at(-1) ?? '') ||
        (/\) const$/.test(name) && !/\)\s*const\b/.test(head))) {
      fail(`the link of ${name}, ${ids[i].href}, leads to no definition of it: ` +
           `${JSON.stringify(lines.slice(0, 2))}`);
    }
  });
}

// Tabs on from wherever the focus is to the program's raw bytes, opens them with Enter, and holds
// the hex dump to the golden bytes.
async function checkRawBytes(page, program) {
  const summary = `#${program} .raw summary`;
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

async function checkGuideLinks(page, base) {
  const links = await page.$$eval('.step', (steps) => steps.map((step) =>
    ({href: step.querySelector('a.section')?.href, caption: step.dataset.caption})));
  await page.goto(`${base}guide.html`);
  const headings = await page.$$eval('h1, h2, h3, h4, h5, h6', (all) => all.map((h) =>
    ({id: h.id, code: [...h.querySelectorAll('code')].map((c) => c.textContent)})));
  for (const {href, caption} of links) {
    const url = href ? new URL(href) : null;
    const heading = url && headings.find((h) => h.id === decodeURIComponent(url.hash.slice(1)));
    if (url?.pathname !== '/guide.html' || !heading?.code.includes(caption)) {
      fail(`the link of ${JSON.stringify(caption)}, ${href}, leads to no heading that holds it`);
    }
  }
  return links;
}

const server = await serve(path.resolve(options.site));
const base = `http://127.0.0.1:${server.address().port}/`;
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

  const functionLinks = [];
  await page.setViewportSize({width: 390, height: 844});
  await page.goto(base);
  await page.waitForFunction(allDone);
  for (const program of programs) {
    await checkTranscript(page, program, 'phone width');
    functionLinks.push(...await checkSteps(page, program, 'phone width'));
  }
  await checkWidth(page, 'index.html at a phone\'s width');
  await page.screenshot({path: path.join(options.screenshots, 'phone.png'), fullPage: true});

  await page.setViewportSize({width: 1280, height: 900});
  await page.reload();
  await page.waitForFunction(allDone);
  for (const program of programs) {
    await checkTranscript(page, program, 'desktop width');
    await checkSteps(page, program, 'desktop width');
    await checkRawBytes(page, program);
  }
  await page.screenshot({path: path.join(options.screenshots, 'desktop.png'), fullPage: true});
  const links = await checkGuideLinks(page, base);
  await checkDefinitions(page, functionLinks);

  // The guide and the sources at a phone's width, and a screen of each, at the last step's
  // section and at the definition of the first function of the roads that is a postfix step.
  const last = links[links.length - 1];
  const definition = functionLinks.find((l) => /\(int\)$/.test(l.text)) ?? functionLinks[0];
  await page.setViewportSize({width: 390, height: 844});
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
} catch (error) {
  fail(`the test stopped: ${error.message}`);
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

if (failures.length) {
  console.error(`page test failed:\n${failures.map((f) => `  ${f}`).join('\n')}`);
  process.exit(1);
}
console.log(`page test passed; screenshots in ${options.screenshots}`);
