// The page's editor in headless Chromium, for page-test.mjs, which shares its browser, its
// server and its golden files (as expected.mjs reads them) with these checks:
// - a cold visit, the compiler fetched and compiled for the first time, opens the editor of
//   matrixdemo from a link and runs its unchanged main; its time to the output and the bytes it
//   took, a second build's time and the memory of Chromium's processes are measured;
// - each program's and example's unchanged main, built and run in the page, shows its golden
//   transcript and its golden roads, labelled as measured in the page, each function linked;
// - each edit of the table (edits.mjs), opened from a link that carries it, shows the road that
//   tools/roads writes under gdb for the same edit built natively now (native-roads.mjs), and
//   where its statement leaves an order to the compiler, says so beside the road; an edit that
//   does not build shows the compiler's message, and marks its line;
// - each edit that throws (exceptions.mjs) shows what it prints, and its roads those of gdb,
//   where it runs to the end, or why it stopped, what it wrote to standard error, or why it does
//   not build;
// - an endless loop, an endless output, a failed assertion, a throw, a compile error and a
//   recursion that never ends each leave the editor working, with the reason shown; typing and
//   Ctrl+Enter run an edit, a reload of its link keeps it, and "Back to the program" restores
//   the program's section;
// - screenshots of an edit with its output and road at a phone's width and a desktop's.
// The host does not compress: the compiler must come as the site ships it, gzipped, each file
// once. checkEditorOffline() then, in a fresh profile, on a host that sends the .gz files
// gzip-encoded, makes one online visit that opens matrixdemo's editor from a link, waits until
// the caches hold every file of the compiler and of the editor, and with that host gone opens the
// editor of each program and example, each of which must build and run and show what it showed
// online; one whose manifest is no longer kept must say so.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {applyEdit, applyFileEdit, edits, fileEdits} from './edits.mjs';
import {exceptionEdits, runsToTheEnd} from './exceptions.mjs';
import {ownTypes} from './own-types.mjs';
import {nativeRoads} from './native-roads.mjs';
import {checkAccessibility, checkWidth} from './site-checks.mjs';
import {serveFolder} from './static-host.mjs';

// Where the page's road of an unchanged main differs from its golden road by the standard
// library, libc++ in the page and libstdc++ natively, which destroy a vector's elements in
// opposite orders: the statements whose road the page says so of.
const libraryOrders = {growth: ['}']};

// An edit's link: #edit=<program>:<the files it changes, as JSON, deflated, in base64url>; and
// a link as the page made them before its other files could be edited, which carries main's text
// alone.
const linkTo = (name, files) => `#edit=${name}:${zlib.deflateRawSync(Buffer.from(
    JSON.stringify({files}))).toString('base64url')}`;
const mainLink = (name, source) => `#edit=${name}:${zlib.deflateRawSync(Buffer.from(source))
    .toString('base64url')}`;
// A program's main as its manifest has it, and an edit of it.
const mainOf = (m) => m.files[m.main];
const editedMain = (m, edit) => ({[m.main]: applyEdit(mainOf(m), edit)});

// The state of the editor that is open, and what its last run shows.
function shownEdit(page) {
  return page.evaluate(() => {
    const panel = document.querySelector('.editor');
    if (!panel) return null;
    const text = (selector) => [...panel.querySelectorAll(selector)].map((e) => e.innerText);
    const lines = (element) => (element.innerText === '' ? [] : element.innerText.split('\n'));
    const numbers = [...panel.querySelectorAll('.cm-lineNumbers .cm-gutterElement')];
    const marked = [...panel.querySelectorAll('.cm-gutter-lint .cm-gutterElement')]
        .filter((e) => e.querySelector('.cm-lint-marker-error'))
        .map((e) => numbers.find((n) => n.offsetTop === e.offsetTop)?.innerText);
    return {
      state: panel.dataset.state,
      runs: Number(panel.dataset.runs ?? 0),
      buildSeconds: Number(panel.dataset.buildSeconds ?? NaN),
      runSeconds: Number(panel.dataset.runSeconds ?? NaN),
      status: panel.querySelector('.editor-status').innerText,
      result: panel.querySelector('.edit-result .status')?.innerText ?? '',
      stderr: text('.edit-result .stderr').join('\n'),
      lines: [...panel.querySelectorAll('.edit-result .stray, .edit-result .out')]
          .flatMap(lines),
      roads: text('.edit-result .road pre').join('\n'),
      labels: text('.edit-result .road figcaption'),
      links: [...panel.querySelectorAll('.edit-result .road pre a')].map((a) => a.href),
      notes: text('.edit-result .order-note'),
      messages: panel.querySelector('.messages').innerText,
      errorLines: marked,
      source: panel.querySelector('.cm-content')?.innerText ?? '',
      tab: panel.querySelector('.editor-tabs [aria-selected="true"]')?.dataset.file ?? null,
      compiled: (panel.dataset.compiled ?? '').split(' ').filter(Boolean).sort(),
    };
  });
}

// Does `start`, then waits for the next run of the editor to end, in the editor that is open or
// in one that opens; returns what it shows.
async function runAfter(page, what, start) {
  await page.evaluate(() => document.querySelector('.editor')?.setAttribute('data-test-seen',
      document.querySelector('.editor').dataset.runs ?? '0'));
  await start();
  try {
    await page.waitForFunction(() => {
      const panel = document.querySelector('.editor');
      const runs = Number(panel?.dataset.runs ?? 0);
      return panel && runs > Number(panel.dataset.testSeen ?? 0);
    }, null, {timeout: 120000});
  } catch (e) {
    const seen = await shownEdit(page);
    throw new Error(`${what}: no run ended: ${e.message}; the editor says '${seen?.status}'`);
  }
  return shownEdit(page);
}

// The statements whose roads differ between two texts of roads.
function differing(a, b) {
  const roads = (text) => new Map(text.replace(/\n$/, '').split(/\n(?! )/)
      .map((r) => [r.split('\n')[0], r]));
  const [first, second] = [roads(a), roads(b)];
  return [...first.keys()].filter((t) => second.get(t) !== first.get(t));
}

// The memory of Chromium's processes of the profile: resident and proportional, in MB.
function chromiumMemory(profile) {
  let rss = 0;
  let pss = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(profile)) continue;
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch {
      // A process that ended meanwhile.
    }
  }
  return {rss: Math.round(rss / 1024), pss: Math.round(pss / 1024)};
}

// The files below `dir`, by their paths from it.
const filesBelow = (dir) => fs.readdirSync(dir, {recursive: true})
    .filter((f) => fs.statSync(path.join(dir, f)).isFile()).map((f) => f.split(path.sep).join('/'));
const folderBytes = (dir) => filesBelow(dir).reduce((n, f) => n + fs.statSync(path.join(dir, f))
    .size, 0);

// The lines of the road of `statement` in `roads`, the text of a run's roads: those after the
// statement's own line, up to the next statement's.
function roadOf(roads, statement) {
  const lines = roads.split('\n');
  const at = lines.indexOf(statement);
  if (at === -1) return [];
  const end = lines.findIndex((l, i) => i > at && !l.startsWith(' '));
  return lines.slice(at + 1, end === -1 ? lines.length : end);
}

export async function checkEditor({page, base, sent, golden, entries, options, profile, fail}) {
  const figures = {};
  const checksStarted = Date.now();
  const manifests = new Map();  // a program's name -> its manifest, read once
  const manifest = (name) => {
    if (!manifests.has(name)) {
      manifests.set(name, JSON.parse(fs.readFileSync(path.join(options.site,
          `editor/${name}.json`), 'utf8')));
    }
    return manifests.get(name);
  };
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'opdemo-native-'));
  const native = nativeRoads(path.resolve(options['source-dir']), work);
  // Every edit of the tables, as the files it changes: each statement added to a main, each
  // change of other files.
  const table = [
    ...edits.map((edit) => ({...edit, files: editedMain(manifest(edit.program), edit),
      what: `the edit of ${edit.program} '${edit.add.join(' ')}' (${edit.covers})`,
      in: manifest(edit.program).main, at: edit.add[0], noted: edit.add.at(-1)})),
    ...fileEdits.map((edit) => ({...edit, files: applyFileEdit(manifest(edit.program), edit),
      what: `the edit of ${edit.program}'s ${Object.keys(edit.replace).join(' and ')} ` +
        `(${edit.covers})`})),
    // A program's types, whose roads may leave orders to the compiler, as the page may say.
    ...ownTypes.map((row, i) => ({...row, what: `the program of types of one's own ${i + 1}, ` +
      `in ${row.program}'s files (${row.covers})`, notes: 'any'})),
    // The edits that throw and run to the end.
    ...exceptionEdits.filter(runsToTheEnd).map((row) => ({...row, what: `the edit that throws ` +
      `in ${row.program}'s files (${row.covers})`, notes: 'any'})),
  ];
  // The native roads of the edits, built while the page works.
  const wanted = new Map(table.filter((e) => !e.error).map((edit) =>
    [edit, native(manifest(edit.program), edit.files, edit.order ? 'clang++' : 'c++')]));
  Promise.all(wanted.values()).then(() => {
    figures.nativeSeconds = (Date.now() - checksStarted) / 1000;
  });

  const checkGolden = (seen, name, what) => {
    const want = golden[name];
    if (seen.state !== 'done' || !/^Exit status 0;/.test(seen.result)) {
      fail(`${name}, ${what}: '${seen.status}' '${seen.result}' ${seen.messages}`);
      return;
    }
    // A copy of a program prints what the program prints.
    const copies = entries.find((e) => e.name === name)?.copies;
    const lines = want.lines ?? (copies ? golden[copies].lines : []);
    const at = Math.max(lines.length, seen.lines.length);
    for (let i = 0; i < at; ++i) {
      if (seen.lines[i] !== lines[i]) {
        fail(`${name}, ${what}: line ${i + 1} of its output shows ${JSON.stringify(
            seen.lines[i])}, the golden transcript has ${JSON.stringify(lines[i])}`);
        break;
      }
    }
    // The page's roads are clang's, where clang++'s differ from g++'s.
    const clangRoads = entries.find((e) => e.name === name)?.['clang-roads'];
    const roadsText = clangRoads ? fs.readFileSync(path.join(options['source-dir'], clangRoads),
        'utf8') : want.roadsText;
    const unordered = libraryOrders[name] ?? [];
    checkRoads(seen, roadsText, `${name}, ${what}`, `its golden roads${clangRoads ?
      ' of clang++' : ''}`, unordered);
    for (const statement of unordered) {
      if (!seen.notes.some((n) => n.startsWith(`In ${statement} the standard library`))) {
        fail(`${name}, ${what}: no note says that the library orders the calls of '${statement}'`);
      }
    }
    // A note only where the order is the library's, or where g++ and clang++ take two roads.
    const noted = [...unordered, ...(clangRoads ? differing(want.roadsText, roadsText) : [])];
    const stray = seen.notes.find((n) => !noted.some((t) => n.startsWith(`In ${t} `)));
    if (stray) fail(`${name}, ${what}: a note where none belongs: ${stray}`);
    if (!/: exit status 0\.$/.test(seen.status)) {
      fail(`${name}, ${what}: the status that is read out says '${seen.status}'`);
    }
    if (!seen.labels.every((l) => /measured in this page/.test(l) && /instrumentation/.test(l) &&
        /clang/.test(l))) {
      fail(`${name}, ${what}: a road is not labelled as measured in the page: ${seen.labels[0]}`);
    }
    const code = new URL('code.html', base).pathname;
    if (!seen.links.length || !seen.links.every((href) => new URL(href).pathname === code)) {
      fail(`${name}, ${what}: the functions of its roads do not all link to code.html`);
    }
  };
  // `unordered`, the statements whose calls the standard library makes in an order of its own,
  // may have their calls, each with the calls it made, in another order.
  const checkRoads = (seen, text, what, whose, unordered = []) => {
    const calls = (road) => {
      const out = [];
      let groups = null;  // the calls of an unordered statement, each with the calls it made
      for (const line of road.replace(/\n$/, '').split('\n')) {
        if (!line.startsWith(' ')) {
          if (groups) out.push(...groups.map((g) => g.join('\n')).sort());
          groups = unordered.includes(line) ? [] : null;
          out.push(line);
        } else if (groups && /^ {2}\S/.test(line)) {
          groups.push([line]);
        } else if (groups) {
          groups.at(-1).push(line);
        } else {
          out.push(line);
        }
      }
      if (groups) out.push(...groups.map((g) => g.join('\n')).sort());
      return out;
    };
    const [shown, want] = [calls(seen.roads), calls(text)];
    const i = want.findIndex((line, n) => shown[n] !== line);
    if (i !== -1 || shown.length !== want.length) {
      const n = i === -1 ? want.length : i;
      fail(`${what}: line ${n + 1} of the roads shown is ${JSON.stringify(shown[n])}, ${whose} ` +
           `have ${JSON.stringify(want[n])}`);
    }
  };

  // The cold visit: the compiler never fetched before.
  const sentBefore = sent.clang ?? 0;
  if (sentBefore || sent.editor) {
    fail(`before the editor was opened, the page loaded ${sentBefore} bytes of the compiler and ` +
         `${sent.editor} of the editor`);
  }
  let started = Date.now();
  let seen = await runAfter(page, 'the cold visit',
      () => page.goto(`${base}index.html#edit=matrixdemo`));
  figures.coldSeconds = (Date.now() - started) / 1000;
  figures.coldCompilerBytes = sent.clang - sentBefore;
  checkGolden(seen, 'matrixdemo', 'its unchanged main, on a cold visit');
  // Sent as the site ships it, each file once: bundle.js, and the others gzipped.
  const {gzipped, compiler} = manifest('matrixdemo');
  const folder = path.join(options.site, path.dirname(compiler));
  figures.compilerUnpacked = fs.statSync(path.join(folder, 'bundle.js')).size +
    Object.values(gzipped).reduce((n, f) => n + f.bytes, 0);
  const notGzip = filesBelow(folder).filter((f) => f !== 'bundle.js' &&
    !(f.endsWith('.gz') && fs.readFileSync(path.join(folder, f)).readUInt16BE(0) === 0x1f8b));
  if (notGzip.length || figures.coldCompilerBytes !== folderBytes(folder)) {
    fail(`the cold visit took ${figures.coldCompilerBytes} bytes of the compiler, where its ` +
         `folder holds ${folderBytes(folder)} as the site ships it; not gzipped there: ${
           JSON.stringify(notGzip)}`);
  }
  figures.memory = chromiumMemory(profile);
  started = Date.now();
  seen = await runAfter(page, 'a second build', () => page.click('.editor .run'));
  figures.secondRunSeconds = (Date.now() - started) / 1000;
  figures.secondBuildSeconds = seen.buildSeconds;
  checkGolden(seen, 'matrixdemo', 'its unchanged main, built again');

  const shown = new Map();  // a program's name -> what its unchanged main showed
  for (const entry of entries) {
    seen = await runAfter(page, entry.name,
        () => page.goto(`${base}index.html#edit=${entry.name}`));
    checkGolden(seen, entry.name, 'its unchanged main, built in the page');
    shown.set(entry.name, seen);
  }

  // The table of edits, each opened from its link.
  for (const edit of table) {
    const what = edit.what;
    seen = await runAfter(page, what, () => page.goto(`${base}index.html${linkTo(edit.program,
        edit.files)}`));
    if (edit.error) {
      const line = edit.files[edit.in].split('\n').findIndex((l) =>
        l.trim() === edit.at.trim()) + 1;
      if (seen.state !== 'failed' || !seen.messages.includes(`${edit.in}:${line}:`) ||
          !seen.messages.includes(edit.error) || seen.tab !== edit.in ||
          !seen.errorLines.includes(String(line))) {
        fail(`${what}: not shown as the compiler's error at line ${line} of ${edit.in}: ` +
             `'${seen.status}', ${JSON.stringify(seen.messages)}, marked at ` +
             `${JSON.stringify(seen.errorLines)} in the tab of ${seen.tab}`);
      }
      continue;
    }
    const from = await wanted.get(edit);
    if (from.skipped) {
      console.log(`page test: ${what}: not compared with gdb: ${from.skipped}`);
    } else if (from.failed) {
      fail(`${what}: the native build or tools/roads failed: ${from.failed}`);
    } else {
      checkRoads(seen, from.roads, what, `tools/roads under gdb (${edit.order ? 'clang++' :
        'c++'})`);
    }
    // An edit of a program's other files shows in its road.
    if (edit.replace && seen.roads === golden[edit.program].roadsText.replace(/\n$/, '')) {
      fail(`${what}: the page's road is the unchanged program's`);
    }
    for (const line of edit.prints ?? []) {
      if (!seen.lines.includes(line)) fail(`${what}: its output has no line '${line}'`);
    }
    if (edit.road) {
      const [statement, call] = edit.road;
      if (!roadOf(seen.roads, statement).some((l) => l.trim() === call)) {
        fail(`${what}: the road of '${statement}' shows no '${call}': ${seen.roads}`);
      }
    }
    if (edit.compiled && seen.compiled.join(' ') !== [...edit.compiled].sort().join(' ')) {
      fail(`${what}: the page compiled ${JSON.stringify(seen.compiled)} again, not ` +
           `${JSON.stringify(edit.compiled)}`);
    }
    // Of an edit of a main, its statement is noted where it leaves the order to the compiler;
    // of an edit of other files, no statement.
    const noted = edit.noted === undefined ? seen.notes.length > 0 :
      seen.notes.some((n) => n.includes(edit.noted));
    if (edit.notes !== 'any' && noted !== Boolean(edit.order)) {
      fail(`${what}: the page ${noted ? 'says' : 'does not say'} that the compiler chooses ` +
           `the order of its calls: ${JSON.stringify(seen.notes)}`);
    }
  }

  // An edit of one file, built again and run, once the compiler is loaded.
  figures.rebuilds = [];
  for (const [label, program, file] of [['main.cpp', 'matrixdemo', 'matrix/main.cpp'],
    ['point.cpp', 'pointdemo', 'point/point.cpp'], ['point.h', 'pointdemo', 'point/point.h'],
    ['matrix.cpp', 'matrixdemo', 'matrix/matrix.cpp']]) {
    const m = manifest(program);
    seen = await runAfter(page, `an edit of ${label}`, () => page.goto(`${base}index.html${
      linkTo(program, {[file]: `${m.files[file]}// edited\n`})}`));
    if (seen.state !== 'done') fail(`an edit of ${label}: '${seen.status}' '${seen.result}'`);
    figures.rebuilds.push({label, build: seen.buildSeconds, run: seen.runSeconds,
      compiled: seen.compiled});
  }

  // What an edit may do, each leaving the editor working.
  const base0 = manifest('matrixdemo');
  const limitsTable = [
    ['an endless loop', 'for (int i = 0;; ++i) a[0][0] = static_cast<short>(i);',
      (s) => /stopped after \d+ s/.test(s.result)],
    ['an endless output', 'for (;;) a.show(caption("A"));',
      (s) => /more than \d+ bytes/.test(s.result)],
    ['a failed assertion', 'a[5][0] = 1;',
      (s) => /abort\(\)/.test(s.result) && /Assertion failed/.test(s.stderr)],
    ['a throw that nothing catches', 'throw 1;', (s) => /abort\(\)/.test(s.result) &&
      /terminating due to uncaught exception of type int/.test(s.stderr)],
    ['a compile error', 'a.shw(caption("A"));',
      (s) => s.state === 'failed' && /no member named 'shw'/.test(s.messages)],
    ['a recursion that never ends', 'down(0);', (s) => /crashed: .*recursion/.test(s.result),
      ['int down(int n) { return down(n + 1) + 1; }', '']],
    // What it printed before a loop that never ends is shown under its statements, and after
    // more than the 4 KB that the runner posts at once.
    ['a line, then an endless loop', ['std::puts("before the loop");', 'for (;;) {}'],
      (s) => /stopped after \d+ s/.test(s.result) && s.lines.at(-1) === 'before the loop'],
    ['5,112 bytes, then an endless loop', [
      'for (int i = 0; i < 426; ++i) std::puts("0123456789a");',
      'for (;;) {}'], (s) => /stopped after \d+ s/.test(s.result) &&
      s.lines.filter((l) => l === '0123456789a').length === 426],
    ['a recursion 2,000 deep', 'deep(2000);', (s) => /^Exit status 0;/.test(s.result),
      ['int deep(int n) { return n == 0 ? 0 : deep(n - 1) + 1; }', '']],
    ['a member function called on a null pointer', ['Matrix* q = nullptr;',
      'q->show(caption("Q"));'], (s) => /Matrix::show\(.*\) const was called on a null pointer/
        .test(s.result)],
    ['an exit status of 3', 'return 3;', (s) => /^Exit status 3;/.test(s.result) &&
      /exit status 3\.$/.test(s.status)],
    // Each run of the inner loop makes 200 lines of roads, of which a road shows 100.
    ['roads too long to keep', ['for (int i = 0; i < 250; ++i) {',
      '  for (int j = 0; j < 100; ++j) d += a;', '  b += a;', '}'],
    (s) => /the roads were cut short/.test(s.result) &&
      /\(100 more calls left out\)/.test(s.roads)],
  ];
  for (const [what, statement, shows, define] of limitsTable) {
    const source = applyEdit(mainOf(base0), {after: 'e.show(caption("E=A*B"));',
      add: [statement].flat(), define});
    // The longest the page was kept busy at once, from the link to the run shown.
    await page.evaluate(() => {
      window.longestTask = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          window.longestTask = Math.max(window.longestTask, e.duration);
        }
      }).observe({type: 'longtask'});
    });
    seen = await runAfter(page, what, () => page.goto(`${base}index.html${mainLink('matrixdemo',
        source)}`));
    if (what === 'an endless output') {
      figures.busiestMilliseconds = await page.evaluate(() => window.longestTask);
    }
    if (!shows(seen)) fail(`${what}: the page does not show why it stopped: '${seen.result}' ` +
      `'${seen.status}' ${JSON.stringify(seen.stderr)} ${JSON.stringify(seen.messages)}`);
  }
  // The edits that throw and do not run to the end, or do not build.
  for (const row of exceptionEdits.filter((r) => !runsToTheEnd(r))) {
    const what = `the edit that throws in ${row.program}'s files (${row.covers})`;
    seen = await runAfter(page, what, () => page.goto(`${base}index.html${linkTo(row.program,
        row.files)}`));
    const wrong = [
      row.result && !row.result.test(seen.result) && `its result is '${seen.result}'`,
      row.stderr && !seen.stderr.includes(row.stderr) &&
        `its standard error is ${JSON.stringify(seen.stderr)}`,
      row.status !== undefined && !seen.result.startsWith(`Exit status ${row.status}`) &&
        `its result is '${seen.result}'`,
      row.error && !(seen.state === 'failed' && seen.messages.includes(row.error)) &&
        `'${seen.status}', the compiler's messages are ${JSON.stringify(seen.messages)}`,
      row.absent && seen.roads.includes(row.absent) && `a road shows ${row.absent}`,
    ].filter(Boolean);
    if (wrong.length) fail(`${what}: ${wrong.join('; ')}`);
  }

  // A link that cannot be opened says why, and opens nothing; a good one opens its edit.
  const linkProblem = () => page.evaluate(() =>
    document.querySelector('.link-problem')?.innerText ?? null);
  const good = linkTo('matrixdemo', editedMain(base0, edits[0]));
  for (const [what, hash, says] of [
    ['a garbled link', '#edit=matrixdemo:AAAA', /cut short or garbled/],
    ['a link cut short', good.slice(0, Math.floor(good.length / 2)), /cut short or garbled/],
    ['a link to no program', '#edit=nosuch', /no program or example named nosuch/],
  ]) {
    await page.goto(`${base}index.html${hash}`);
    // The note of the link before stands until the page has read this one.
    await page.waitForFunction((source) => new RegExp(source).test(
        document.querySelector('.link-problem')?.innerText ?? ''), says.source).catch(() => {});
    const said = await linkProblem();
    if (!says.test(said)) fail(`${what}: the page says ${JSON.stringify(said)}`);
  }
  seen = await runAfter(page, 'matrixdemo after those',
      () => page.goto(`${base}index.html#edit=matrixdemo`));
  checkGolden(seen, 'matrixdemo', 'its unchanged main, after those');
  if (await linkProblem() !== null) fail('a link that opens its edit leaves the note of another');

  // Typed, run with Ctrl+Enter, and kept by a reload of its link.
  const typed = 'const Matrix typed = a - b;';
  // The run brought its result into view: the code is brought back, and its lines drawn.
  await page.locator('.editor .code-editor').scrollIntoViewIfNeeded();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
    requestAnimationFrame(done))));
  await page.locator('.editor .cm-line', {hasText: 'e.show(caption("E=A*B"));'}).click();
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type(typed);
  seen = await runAfter(page, 'Ctrl+Enter', () => page.keyboard.press('Control+Enter'));
  if (seen.state !== 'done' || !seen.roads.includes(typed)) {
    fail(`a statement typed and run with Ctrl+Enter shows no road: '${seen.result}'`);
  }
  await page.waitForFunction(() => location.hash.includes(':'));
  seen = await runAfter(page, 'a reload', () => page.reload());
  if (!seen.source.includes(typed)) fail('a reload of the edit\'s link lost the edit');
  await page.click('.editor .back');
  const back = await page.evaluate(() => ({
    editor: document.querySelector('.editor') !== null,
    steps: document.querySelector('#matrixdemo > .steps')?.checkVisibility() ?? false,
  }));
  if (back.editor || !back.steps) fail('"Back to the program" does not restore its section');

  // An edit with its output and roads, at a phone's width and a desktop's.
  await page.setViewportSize({width: 390, height: 844});
  await runAfter(page, 'the edit of the screenshots',
      () => page.goto(`${base}index.html${linkTo('matrixdemo', editedMain(base0, edits[0]))}`));
  for (const [width, height, suffix] of [[390, 844, 'phone'], [1280, 900, 'desktop']]) {
    await page.setViewportSize({width, height});
    // The code editor measures its lines again in the frames after a resize.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
      requestAnimationFrame(done))));
    await checkWidth(page, `the editor at a ${suffix}'s width`, fail);
    await page.locator('.editor').screenshot({path: path.join(options.screenshots,
        `editor-${suffix}.png`)});
    await page.locator('.edit-result .step:has(mark.edited)').screenshot({
      path: path.join(options.screenshots, `edit-${suffix}.png`)});
  }
  await checkAccessibility(page, 'the editor with its run', options['npm-prefix'], fail);

  // From the top of the page, the keyboard reaches an editor and its result in a few keys: the
  // contents' link to the program, its button, and the link to the result.
  // A page of its own, not the one whose editor is open.
  await page.goto(`${base}index.html?keyboard`);
  await page.waitForFunction(() => 'started' in document.body.dataset);
  await page.evaluate(() => document.activeElement?.blur());
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return {text: e?.innerText ?? '', cls: e?.className ?? '', href: e?.getAttribute('href'),
      inEditor: Boolean(e?.closest('.cm-content')), inResult: Boolean(e?.closest('.edit-result'))};
  });
  const press = async (key, until, most) => {
    for (let n = 1; n <= most; ++n) {
      await page.keyboard.press(key);
      if (until(await focused())) return n;
    }
    return null;
  };
  const toLink = await press('Tab', (f) => f.href === '#matrixdemo', 12);
  await page.keyboard.press('Enter');
  const toButton = toLink && await press('Tab', (f) => /open-editor/.test(f.cls), 3);
  if (toButton) {
    // The button that has the focus, pressed (Enter on a button is the browser's own).
    await runAfter(page, 'the editor opened from the keyboard', () => page.evaluate(() =>
      document.activeElement.click()));
  }
  const inEditor = toButton && (await focused()).inEditor;
  if (!toLink || !toButton || !inEditor) {
    fail(`the keyboard does not reach matrixdemo's editor in a few keys: the contents' link ${
      toLink ? `after ${toLink} Tabs` : 'not within 12 Tabs'}, its button ${toButton ?
      `after ${toButton} more` : 'not within 3 more'}, the code ${inEditor ? 'focused' :
      'not focused'} when it opens`);
  }
  await page.click('.editor .to-result');
  if (!(await focused()).inResult) fail('"To the result" does not bring the focus to the result');

  // The service worker's cache keeps the compiler's gzipped files decompressed.
  const cached = await page.evaluate(async (urls) => Promise.all(urls.map(async (url) =>
    (await (await caches.match(url))?.arrayBuffer())?.byteLength ?? null)),
  Object.keys(gzipped).map((name) => new URL(`${path.dirname(compiler)}/${name}.gz`, base).href));
  const unpacked = Object.values(gzipped).map((f) => f.bytes);
  if (JSON.stringify(cached) !== JSON.stringify(unpacked)) {
    fail(`the compiler's cache keeps ${JSON.stringify(cached)} bytes of its gzipped files, ` +
         `where they unpack to ${JSON.stringify(unpacked)}`);
  }
  figures.editorSeconds = (Date.now() - checksStarted) / 1000;
  figures.siteBytes = folderBytes(options.site);
  figures.compilerBytes = folderBytes(path.join(options.site, 'clang'));
  fs.rmSync(work, {recursive: true, force: true});
  return {figures, shown};
}

// In a fresh profile (Chromium launched by `launch`), on a host of its own, which serves the site
// folder `site` under `under` with `types` and sends the .gz files gzip-encoded: one online visit
// opens matrixdemo's editor from a link; once the caches hold every file of the compiler's
// folder and of editor/ (as the folder has them) and licences.html, the host goes, and the
// editor of each of `entries`, opened offline, must show what `shown` holds of its run online.
export async function checkEditorOffline({launch, site, under, types, entries, shown, fail,
  figures}) {
  const host = await serveFolder(site, under, types, {gzipEncoded: true});
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'opdemo-chromium-'));
  const context = await launch(profile);
  try {
    const page = context.pages()[0] ?? await context.newPage();
    page.setDefaultTimeout(30000);
    page.on('pageerror', (error) => fail(`offline profile: page error: ${error.message}`));
    let seen = await runAfter(page, 'the online visit of the fresh profile',
        () => page.goto(`${host.base}index.html#edit=matrixdemo`));
    if (seen.state !== 'done' || !/^Exit status 0;/.test(seen.result)) {
      fail(`from a host that sends the compiler gzip-encoded, matrixdemo is not built and run: ` +
           `'${seen.status}' '${seen.result}'`);
    }
    const wanted = [...['clang', 'editor'].flatMap((folder) => filesBelow(path.join(site, folder))
        .map((f) => `${folder}/${f}`)), 'licences.html'].map((f) => new URL(f, host.base).href);
    const unkept = () => page.evaluate(async (urls) => (await Promise.all(urls.map(async (url) =>
      ((await caches.match(url)) ? null : url)))).filter(Boolean), wanted);
    for (const waited = Date.now(); ;) {
      const missing = await unkept();
      if (!missing.length) break;
      if (Date.now() - waited > 60000) {
        fail(`a minute after an online visit, the caches do not hold ${JSON.stringify(missing)}`);
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    figures.keptCompilerBytes = host.sent.clang ?? 0;
    figures.keptEditorBytes = host.sent.editor ?? 0;
    await new Promise((resolve) => {
      host.server.close(resolve);
      host.server.closeAllConnections();
    });

    // Offline: a new visit, then every editor, one after the other, in that page.
    let started = Date.now();
    seen = await runAfter(page, 'offline',
        () => page.goto(`${host.base}index.html?offline#edit=pointdemo`));
    figures.offlineSeconds = (Date.now() - started) / 1000;
    started = Date.now();
    for (const entry of entries) {
      if (entry.name !== 'pointdemo') {
        seen = await runAfter(page, `offline, ${entry.name}`,
            () => page.goto(`${host.base}index.html?offline#edit=${entry.name}`));
      }
      const online = shown.get(entry.name);
      if (seen.state !== 'done' || seen.result !== online.result || seen.roads !== online.roads ||
          seen.lines.join('\n') !== online.lines.join('\n')) {
        fail(`offline, the editor of ${entry.name} does not show what it showed online: ` +
             `'${seen.status}' '${seen.result}'`);
      }
    }
    figures.offlineEntriesSeconds = (Date.now() - started) / 1000;

    // A manifest no longer kept: the page says which file it lacks.
    const lost = entries[0].name;
    await page.evaluate(async (url) => {
      for (const name of await caches.keys()) await (await caches.open(name)).delete(url);
    }, new URL(`editor/${lost}.json`, host.base).href);
    await page.goto(`${host.base}index.html?offline#edit=${lost}`);
    await page.waitForFunction((name) => /could not be opened/.test(document.querySelector(
        `.edit[data-edit="${name}"] .download`)?.innerText), lost).catch(() => {});
    const said = await page.locator(`.edit[data-edit="${lost}"] .download`).innerText();
    if (!said.includes(`editor/${lost}.json could not be fetched`)) {
      fail(`offline, the editor of ${lost}, whose manifest is not kept, says '${said}'`);
    }
  } finally {
    await context.close();
    host.server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  for (const asked of new Set(host.unserved)) {
    fail(`in the fresh profile, the site asked for ${asked}, which the host could not serve`);
  }
}
