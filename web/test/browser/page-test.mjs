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
// of its table, and what it measures it prints last; then, in a fresh profile, after one online
// visit that opened one editor, every program's and example's editor offline. It leaves
// screenshots in --screenshots: phone.png and desktop.png, the whole page;
// example-<name>-phone.png and example-<name>-desktop.png, each example; guide-phone.png,
// guide-desktop.png and code-phone.png, a screen of each; and editor-*.png and edit-*.png, an
// edit with its output and road.
//
// This script is the run: its options, the server and the browser, the visits in their order,
// and what it prints, the figures and then the failures. What the page must show is read from
// the sources by expected.mjs; the checks of a loaded page are those of section-checks.mjs, for a
// program's section of index.html, and of site-checks.mjs, for the pages as a whole.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {checkEditor, checkEditorOffline} from './editor-test.mjs';
import {readExpected} from './expected.mjs';
import {checkRawBytes, checkSteps, checkTranscript} from './section-checks.mjs';
import {
  checkAccessibility, checkContents, checkDefinitions, checkGuideLinks, checkLinks, checkWidth,
  checkWithoutScripts,
} from './site-checks.mjs';
import {readmeTypes, serveFolder} from './static-host.mjs';
import {checkTour} from './tour-checks.mjs';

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

const expected = readExpected(options['source-dir']);
const {entries, examples, byName, golden, guideHeadings} = expected;
const failures = [];
const fail = (message) => failures.push(message);

const allDone = () =>
  [...document.querySelectorAll('.runs')].every((section) => section.dataset.state === 'done');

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
const launching = {
  executablePath: options.chromium,
  headless: true,
  chromiumSandbox: process.getuid() !== 0,  // as root Chromium runs only without its sandbox
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
};
// Chromium with the profile in the folder `dir`.
const launch = (dir) => chromium.launchPersistentContext(dir, launching);
const context = await launch(profile);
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
    if (entry.transcript) {
      await checkTranscript(page, entry.name, 'phone width', golden[entry.name].lines, fail);
    }
    const found = await checkSteps(page, entry.name, 'phone width', expected, fail);
    functionLinks.push(...found.links);
    quoted.push(...found.quoted);
  }
  await checkWidth(page, 'index.html at a phone\'s width', fail);
  await shots('phone');

  await page.setViewportSize({width: 1280, height: 900});
  await page.reload();
  await page.waitForFunction(allDone);
  for (const entry of entries) {
    if (entry.transcript) {
      await checkTranscript(page, entry.name, 'desktop width', golden[entry.name].lines, fail);
    }
    await checkSteps(page, entry.name, 'desktop width', expected, fail);
    if (entry.transcript) await checkRawBytes(page, entry.name, golden[entry.name].bytes, fail);
  }
  await checkWidth(page, 'index.html at a desktop\'s width', fail);
  await checkAccessibility(page, 'index.html', options['npm-prefix'], fail);
  await shots('desktop');
  const links = await checkGuideLinks(page, base, quoted, byName, fail);
  await checkDefinitions(page, base, functionLinks, fail);
  await checkContents(page, base, 'desktop width', guideHeadings, fail);
  await checkLinks(page, base, site, fail);

  // The guide and the sources at a phone's width, and a screen of each, at the last step's
  // section and at the definition of the first function of the roads that is a postfix step.
  const last = links[links.length - 1];
  const definition = functionLinks.find((l) => /\(int\)$/.test(l.text)) ?? functionLinks[0];
  await page.setViewportSize({width: 390, height: 844});
  await checkContents(page, base, 'phone width', guideHeadings, fail);
  for (const [file, href, shot] of [['guide.html', last.href, 'guide-phone.png'],
    ['code.html', definition?.href, 'code-phone.png']]) {
    await page.goto(`${base}${file}`);
    await checkWidth(page, `${file} at a phone's width`, fail);
    await checkAccessibility(page, file, options['npm-prefix'], fail);
    if (href) {
      await page.goto(href);
      await page.screenshot({path: path.join(options.screenshots, shot)});
    }
  }
  await page.setViewportSize({width: 1280, height: 900});
  await page.goto(last.href);
  await checkWidth(page, 'guide.html at a desktop\'s width', fail);
  await page.screenshot({path: path.join(options.screenshots, 'guide-desktop.png')});
  const plain = await chromium.launch(launching);
  try {
    await checkWithoutScripts(plain, base, ['guide.html', ...expected.lessons.map((l) => l.page)],
        fail);
  } finally {
    await plain.close();
  }

  const {figures, shown} = await checkEditor({page, base, sent, golden, entries, options,
    profile, fail});
  await checkTour({page, base, expected, options, figures, fail});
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
  await checkTranscript(page, 'matrixdemo', 'run again offline', golden.matrixdemo.lines, fail);
  await page.goto(last.href);
  const target = decodeURIComponent(new URL(last.href).hash.slice(1));
  if (await page.locator(`[id="${target}"]`).count() !== 1) {
    fail(`offline, ${last.href} has no heading '${target}'`);
  }
  // A lesson, offline: its page, and its program opened in the editor and run.
  for (const lesson of expected.lessons.slice(0, 1)) {
    await page.goto(`${base}${lesson.page}`);
    await page.waitForFunction(() => Number(document.querySelector('.editor')?.dataset.runs ??
      0) > 0, null, {timeout: 60000}).catch(() => fail(`offline, ${lesson.page} does not run ` +
      'its program in the editor'));
  }
  await checkEditorOffline({launch, site, under: options.base, types, entries, shown, fail,
    figures});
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
      mb(f.coldCompilerBytes)} of the compiler sent (${mb(f.compilerUnpacked)} unpacked)`,
    `  a second run of the same main, nothing compiled again: built in ${
      f.secondBuildSeconds.toFixed(2)} s, its output after ${f.secondRunSeconds.toFixed(2)} s`,
    ...f.rebuilds.map(({label, build, run, compiled}) => `  an edit of ${label}: built in ${
      build.toFixed(2)} s (${compiled.join(', ')} compiled again), run in ${run.toFixed(2)} s`),
    `  a megabyte of output, the longest the page was kept busy at once: ${
      f.busiestMilliseconds ? `${f.busiestMilliseconds.toFixed(0)} ms` :
        'under 50 ms, the least a long task takes'}`,
    `  a first visit of a fresh profile, from a link, to a host that sends the .gz files ` +
      `gzip-encoded: ${mb(f.keptCompilerBytes)} of the compiler sent, the service worker's ` +
      `keeping included, and ${mb(f.keptEditorBytes)} of the editor`,
    `  an offline visit, from the link to the output: ${f.offlineSeconds.toFixed(1)} s; the ` +
      `editor of every program and example then built and run offline in ${
        f.offlineEntriesSeconds.toFixed(1)} s`,
    `  Chromium's processes with the editor open: ${f.memory.rss} MB resident, ${
      f.memory.pss} MB proportional`,
    `  the site: ${mb(f.siteBytes)}, of which the compiler ${mb(f.compilerBytes)}`,
    ...f.lessons.map((l) => `  ${l.page}: ${l.text} px of text and ${l.whole} px in all at ` +
      `390 px, its program's first output ${l.firstOutput.toFixed(1)} s after it was opened`),
    ...(f.lessons.length ? [`  the longest lesson's text: ${Math.max(...f.lessons.map((l) =>
      l.text))} px at 390 px; from the end of any lesson to the next: ${f.taps} taps`] : []),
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
