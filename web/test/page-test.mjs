// node page-test.mjs --site DIR --golden DIR --npm-prefix DIR --chromium FILE --screenshots DIR
//
// The site in headless Chromium, driven by playwright-core (installed under --npm-prefix by
// `npm ci` from the package files next to this script) and served by this script from 127.0.0.1
// only. For each program, at a phone's width and at a desktop's, it fails unless
// - the lines that the page shows under the program's steps are its golden transcript decoded
//   from code page 866, line for line, trailing spaces included, and each step starts with its
//   own caption;
// - the page says exit status 0, and shows nothing on standard error;
// - the raw bytes, opened from the keyboard, are the golden file's;
// - each step's link leads to a heading of the guide page that holds the step's caption;
// and unless the page fits a phone's width without scrolling sideways, and, once the server is
// gone, still runs a program again and opens the guide. It leaves phone.png and desktop.png,
// whole-page screenshots, in --screenshots.
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['site', 'golden', 'npm-prefix', 'chromium', 'screenshots']) {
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

const programs = ['pointdemo', 'matrixdemo'];
const cp866 = new TextDecoder('ibm866');
const golden = Object.fromEntries(programs.map((program) => {
  const bytes = fs.readFileSync(path.join(options.golden, `${program}.out`));
  const lines = cp866.decode(bytes).split('\n');
  lines.pop();  // after the last newline
  return [program, {bytes, lines}];
}));
const failures = [];
const fail = (message) => failures.push(message);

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
    ({href: step.querySelector('a')?.href, caption: step.dataset.caption})));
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

  await page.setViewportSize({width: 390, height: 844});
  await page.goto(base);
  await page.waitForFunction(allDone);
  for (const program of programs) await checkTranscript(page, program, 'phone width');
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  if (overflow > 0) fail(`at a phone's width the page is ${overflow} px too wide`);
  await page.screenshot({path: path.join(options.screenshots, 'phone.png'), fullPage: true});

  await page.setViewportSize({width: 1280, height: 900});
  await page.reload();
  await page.waitForFunction(allDone);
  for (const program of programs) {
    await checkTranscript(page, program, 'desktop width');
    await checkRawBytes(page, program);
  }
  await page.screenshot({path: path.join(options.screenshots, 'desktop.png'), fullPage: true});
  const links = await checkGuideLinks(page, base);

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
  const last = links[links.length - 1];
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
