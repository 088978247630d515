// node build-site.mjs --source-dir DIR --cmark-gfm FILE [--guide FILE]
//                     [--out DIR --built NAME=FILE.js... --version V --compiler TEXT
//                      --editor DIR --depfile FILE]
//
// Builds the site that runs the programs in a browser into the folder --out: index.html, which
// runs the programs given by --built and shows them and the examples, guide.html, the guide
// rendered with cmark-gfm, and code.html, the sources of the programs and the examples.
//
// programs.json at the top of the source tree, which the build and its tests read too, lists what
// the page shows, each once: under "programs" the two programs, under "examples" the examples, in
// the order the page shows them. An entry names its main, its golden roads and, where it prints,
// the golden transcript of what it prints (the page runs those); an example also names the
// heading of the guide's section that reads it, and may set its steps "beside" those of a
// program on the same statements. An example that "copies" a program is a copy of that
// program's main with statements added, as the guide's worked example is: the statements of its
// golden roads that the program's main lacks are the ones added.
//
// The page shows each program's steps (tools/sources.mjs reads them from its main): the
// statements since the previous caption, those that make the value shown and the one that
// prints it marked; the road of those statements, from the golden roads; and the link to the
// caption's section of the guide, the one heading that holds the caption in backticks. An
// example's steps run to its captions or to the ends of its paragraphs, each with its road and a
// link to each section of the guide that quotes that road; above them, what the example is (the
// comment at the top of its main), the section that reads it, and the commands of
// examples/experiments.sh that build it and trace it. Every function that a road names links to
// its definition in code.html. Each of these the build refuses to do without: a caption without
// its section, an example without its section or its commands, a road that is of no statement
// of main, a function without its definition, a statement that neither runs a road nor is
// explained by a comment of its function all stop it, and so does an example that shows a value
// but names no transcript, or a copy whose other statements do not take the roads of the
// program it copies: the page shows nothing that is not there.
//
// With --editor, the folder that web/editor/build.mjs built, each program and example offers to
// edit its main and build and run it in the page (web/editor/site.mjs puts the editor into the
// site). Without --out it only checks, and prints each caption's section. --depfile writes the
// files it read, for the build to rebuild the site when one changes.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {
  captionSection, experimentCommands, guideHeadings, guideRoadQuotes, mainStatements, mainSteps,
  readRoads,
} from '../tools/sources.mjs';
import {definitions} from './definitions.mjs';
import {editorControl, readEditor, writeEditor} from './editor/site.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// The site's files besides the programs: those copied as they are, and the pages made from
// templates. offline.js keeps them all, and the programs, for use without a network.
const copied = ['style.css', 'page.js', 'run.js'];
const pages = ['index.html', 'guide.html', 'code.html'];
// The folders whose sources the site carries, besides those of the programs' mains.
const sharedSources = ['console'];

function fail(message) {
  console.error(`build-site: ${message}`);
  process.exit(1);
}

const read = (() => {
  const files = new Set();
  const read = (file) => {
    files.add(path.resolve(file));
    return fs.readFileSync(file, 'utf8');
  };
  read.files = files;
  return read;
})();

const escapeHtml = (s) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const unescapeHtml = (s) =>
  s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (entity, body) => {
    const named = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0'};
    if (body[0] !== '#') return named[body.toLowerCase()] ?? entity;
    return String.fromCodePoint(parseInt(body[1] === 'x' ? body.slice(2) : body.slice(1),
        body[1] === 'x' ? 16 : 10));
  });

// Lines of code, each a block of its own that wraps under its own indentation (style.css);
// `html` makes the HTML of a line's text, and lines are numbered from `number` where given.
const codeLines = (lines, html = escapeHtml, number = undefined) => lines.map((line, i) => {
  const indent = /^ */.exec(line)[0].length;
  return `<span class="line"${number === undefined ? '' : ` data-n="${number + i}"`}${
    indent ? ` style="--i:${indent}"` : ''}>${html(line)}</span>`;
}).join('');

// GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens.
const slug = (text) =>
  text.toLowerCase().replace(/[^\p{L}\p{N}\p{M} _-]/gu, '').replace(/ /g, '-');

// The functions defined in the sources the site carries: {files: [{name, lines, defined}],
// byName: Map(name -> {file, first, last, id})}.
function readSources(sourceDir, folders) {
  const files = [];
  const byName = new Map();
  const ids = new Set();
  for (const folder of folders) {
    const names = fs.readdirSync(path.join(sourceDir, folder), {recursive: true})
        .filter((name) => /\.(h|cpp)$/.test(name)).sort();
    for (const name of names) {
      const file = path.posix.join(folder, name.split(path.sep).join('/'));
      const source = read(path.join(sourceDir, file));
      const defined = [];
      for (const d of definitions(source)) {
        // A function that another's lines declare (the == of a defaulted <=>) links to them.
        const same = defined.find((e) => e.first === d.first && e.last === d.last);
        let id = same?.id ?? d.name.replace(/ /g, '_');
        if (!same && ids.has(id)) id = `${id}@${file}`;
        ids.add(id);
        const definition = {...d, file, id};
        defined.push(definition);
        if (!byName.has(d.name)) byName.set(d.name, definition);
      }
      files.push({name: file, lines: source.replace(/\n$/, '').split('\n'), defined});
    }
  }
  return {files, byName};
}

const codeHref = (definition) => `code.html#${encodeURIComponent(definition.id)}`;

// A line of a road, its function linked to its definition; null for a line that names no
// function the sources define.
function roadLineHtml(line, byName) {
  const match = /^( *)(.+?)((?: {2}.*)?)$/.exec(line);
  const definition = match && byName.get(match[2]);
  if (!definition) return null;
  return `${match[1]}<a href="${codeHref(definition)}">${escapeHtml(match[2])}</a>${
    escapeHtml(match[3])}`;
}

// The guide as HTML, each heading given an id, its code blocks in lines and the functions in
// its roads linked; its headings, as tools/sources.mjs reads them, each with its id; and the
// roads it quotes, each with the heading it stands under.
function renderGuide(cmark, guideFile, sourceDir, byName) {
  const markdown = read(guideFile);
  const headings = guideHeadings(markdown);
  let html;
  try {
    html = execFileSync(cmark, ['--extension', 'table', guideFile], {encoding: 'utf8'});
  } catch (e) {
    fail(`${cmark} ${guideFile} failed: ${e.message}`);
  }
  // A link to another file of the source tree, which the site does not carry: the file's path
  // from the top of the tree, after the link's text where that is not the file's name.
  const from = path.relative(sourceDir, path.dirname(guideFile));
  html = html.replace(/<a href="([^"#:]+)(?:#[^"]*)?">(.*?)<\/a>/g, (whole, target, text) => {
    const file = path.posix.join(from, unescapeHtml(target));
    const code = `<code>${escapeHtml(file)}</code>`;
    return text === escapeHtml(path.posix.basename(file)) ? code : `${text} (${code})`;
  });
  const used = new Map();
  let at = 0;
  html = html.replace(/<h([1-6])>(.*?)<\/h\1>/g, (whole, level, inner) => {
    const heading = headings[at++];
    if (heading?.level !== Number(level)) {
      fail(`${guideFile}: cmark-gfm's heading ${at}, '${inner}', is not line ${heading?.line}'s`);
    }
    let id = slug(unescapeHtml(inner.replace(/<[^>]*>/g, '')));
    const seen = used.get(id) ?? 0;
    used.set(id, seen + 1);
    if (seen) id = `${id}-${seen}`;
    heading.id = id;
    return `<h${level} id="${escapeHtml(id)}">${inner}</h${level}>`;
  });
  if (at !== headings.length) {
    fail(`${guideFile}: cmark-gfm found ${at} of its ${headings.length} headings`);
  }
  const pre = /(<pre><code[^>]*>)([\s\S]*?)(<\/code><\/pre>)/g;
  html = html.replace(pre, (whole, open, text, close) =>
    `${open}${codeLines(text.replace(/\n$/, '').split('\n').map(unescapeHtml),
        (line) => roadLineHtml(line, byName) ?? escapeHtml(line))}${close}`);
  html = html.replace(/<table>[\s\S]*?<\/table>/g, (table) => `<div class="table">${table}</div>`);
  const quotes = guideRoadQuotes(markdown).map((quote) =>
    ({...quote, heading: headings.filter((h) => h.line < quote.line).at(-1)}));
  return {html, headings, quotes};
}

// Gives each statement its road from the golden roads, in order; fails where a road is of no
// statement.
function attachRoads(statements, roads, roadsFile, main) {
  let next = 0;
  for (const statement of statements) {
    if (next < roads.length && roads[next].text === statement.text) {
      statement.road = roads[next++].road;
    }
  }
  if (next < roads.length) {
    fail(`${roadsFile}: the road of '${roads[next].text}' is of no statement of ${main}, in order`);
  }
}

function readGoldenRoads(file, sourceDir, byName) {
  const roads = readRoads(read(path.join(sourceDir, file)), file);
  for (const line of roads.flatMap((r) => r.road)) {
    if (!line.trim().startsWith('afterwards ') && !roadLineHtml(line, byName)) {
      fail(`${file}: '${line.trim()}' names a function that no source of the site defines`);
    }
  }
  return roads;
}

// The roads of clang++ for an example whose roads differ with the compiler: each statement whose
// road differs gets clangRoad, and the others must be where they are in the roads of g++.
function attachClangRoads(statements, program, sourceDir, byName) {
  const file = program['clang-roads'];
  const shadow = statements.map((s) => ({text: s.text}));
  attachRoads(shadow, readGoldenRoads(file, sourceDir, byName), file, program.main);
  shadow.forEach((s, i) => {
    if (JSON.stringify(s.road ?? null) === JSON.stringify(statements[i].road ?? null)) return;
    if (!s.road || !statements[i].road || statements[i].text === '}') {
      fail(`${file}: '${s.text}' has a road with one compiler only, or at main's end`);
    }
    statements[i].clangRoad = s.road;
  });
}

// Each statement of the steps that runs no road must be explained by a comment of its function.
// That comment is the one that documents the function it calls, or else the comment that ends
// the statement's last line.
function explainStatements(steps, main, byName, sourceDir) {
  for (const step of steps) {
    for (const statement of step.statements.filter((s) => !s.road)) {
      const trailing = /\/\/ *(.+)$/.exec(step.lines[statement.last] ?? '')?.[1];
      statement.note = explanation(statement.text, byName, sourceDir) ??
          (trailing ? {definition: null, first: trailing, more: []} : null);
      if (!statement.note) {
        fail(`${main}: '${statement.text}' runs no road and no comment says what it does`);
      }
    }
  }
}

// The program's steps from its main, with the roads of their statements from the golden roads,
// and the statements after the last step that have a road; each step of a program with its
// section of the guide.
function readProgram(program, sourceDir, guide, guideFile, byName, isExample = false) {
  const {steps, rest} = mainSteps(read(path.join(sourceDir, program.main)), program.main);
  const roads = readGoldenRoads(program.roads, sourceDir, byName);
  const all = [...steps.flatMap((step) => step.statements), ...rest];
  attachRoads(all, roads, program.roads, program.main);
  if (program['clang-roads']) attachClangRoads(all, program, sourceDir, byName);
  explainStatements(steps, program.main, byName, sourceDir);
  if (!isExample) {
    const missing = [];
    for (const step of steps) {
      if (step.caption === null) {
        fail(`${program.main}: the statements up to '${step.statements.at(-1).text}' show nothing`);
      }
      const {heading, count} = captionSection(guide.headings, step.caption);
      if (heading) step.section = heading;
      else missing.push(`\`${step.caption}\`${count ? ` (${count} headings hold it)` : ''}`);
    }
    if (missing.length) {
      fail(`${guideFile} has no heading holding the caption${missing.length > 1 ? 's' : ''} ` +
           `${missing.join(', ')} of ${program.name} in backticks`);
    }
  }
  return {...program, steps, ending: rest.filter((s) => s.road)};
}

// An example that copies a program: the statements of its golden roads that the program's main
// lacks are those added, each after the statement of main before it; every other statement
// must take the road it takes in the program. Its steps are the runs of statements added.
function readCopy(example, base, sourceDir, byName) {
  const all = mainStatements(read(path.join(sourceDir, base.main)));
  attachRoads(all, readRoads(read(path.join(sourceDir, base.roads)), base.roads), base.roads,
      base.main);
  const roads = readGoldenRoads(example.roads, sourceDir, byName);
  const steps = [];
  const ending = [];
  let at = 0;
  for (const {text, road} of roads) {
    // A road of '}' is that of main's closing brace, the destruction of its locals.
    const found = text === '}' ? all.length - 1 :
      all.findIndex((s, i) => i >= at && s.text === text);
    if (found === -1) {
      const after = all[at - 1]?.text ?? null;
      let step = steps.at(-1);
      if (step?.after !== after) {
        step = {caption: null, shown: null, lines: [], statements: [], after};
        steps.push(step);
      }
      step.statements.push({text, road, first: step.lines.length, last: step.lines.length});
      step.lines.push(text);
      continue;
    }
    at = found + 1;
    if (text === '}') {
      ending.push({text, road});
    } else if (JSON.stringify(road) !== JSON.stringify(all[found].road ?? null)) {
      fail(`${example.roads}: the road of '${text}' is not the one it takes in ${base.name}, ` +
           `${base.roads}; the page shows ${example.name}'s added statements only`);
    }
  }
  if (steps.length === 0) fail(`${example.roads}: no statement that ${base.main} lacks`);
  if (steps.some((step) => step.statements.some((s) => /\.show\(/.test(s.text)))) {
    fail(`${example.roads}: a statement added shows a value, and the page says it prints what ` +
         `${base.name} prints`);
  }
  return {...example, main: base.main, base, steps, ending};
}

// The commands of examples/experiments.sh that build an example and trace it.
function experimentCommandsOf(name, sourceDir) {
  const file = 'examples/experiments.sh';
  const commands = experimentCommands(read(path.join(sourceDir, file)), name);
  if (commands === null) fail(`${file} has no commands that build and trace ${name}`);
  return commands;
}

// The comment at the top of a source, its first paragraph, as text.
function topComment(source) {
  const comment = /^(?:\/\/.*\n)+/.exec(source);
  return comment ? comment[0].replace(/^\/\/ ?/gm, '').replace(/\n/g, ' ').trim() : null;
}

function readExample(example, programs, sourceDir, guide, guideFile, byName) {
  const matching = guide.headings.filter((h) => h.text === example.guide);
  if (matching.length !== 1) {
    fail(`${guideFile} has ${matching.length || 'no'} heading '${example.guide}', the section ` +
         `that reads ${example.name}${matching.length ? ', not one' : ''}`);
  }
  const base = programs.find((p) => p.name === (example.copies ?? example.beside));
  if ((example.copies || example.beside) && !base) {
    fail(`programs.json: ${example.name} names no program of the list under "programs"`);
  }
  const body = example.copies ? readCopy(example, base, sourceDir, byName) :
    readProgram(example, sourceDir, guide, guideFile, byName, true);
  // The page says that an example without a transcript prints nothing.
  const writes = /\.show\(|\b(?:puts|printf|std::cout)\b/;
  const statements = [...body.steps.flatMap((step) => step.statements), ...body.ending];
  if (!example.copies && !example.transcript && statements.some((s) => writes.test(s.text))) {
    fail(`${example.main}: ${example.name} prints, and programs.json names no transcript`);
  }
  const commands = experimentCommandsOf(example.name, sourceDir);
  for (const step of body.steps) {
    const texts = new Set(step.statements.map((s) => s.text));
    step.quoted = [...new Set(guide.quotes.filter((q) => q.program === example.name &&
        q.statements.some((t) => texts.has(t))).map((q) => q.heading))];
    if (example.beside) {
      step.beside = base.steps.find((b) => b.caption !== null && b.caption === step.caption);
    }
  }
  return {
    ...body,
    base,
    section: matching[0],
    about: example.copies ? null : topComment(read(path.join(sourceDir, example.main))),
    commands,
    // What it was built with beyond the usual options: the -f options of its compile command.
    flags: commands.join(' ').split(/\s+/).filter((word) => /^-f/.test(word)),
    printsAs: programs.find((p) => p.transcript === example.transcript)?.name ?? null,
  };
}

// For a statement that calls a function outside the types, `f();`: the comment that documents
// f, a paragraph that starts "// f(): ", where the sources define f; with the definition.
function explanation(text, byName, sourceDir) {
  const call = /^([A-Za-z_]\w*)\(.*\);$/.exec(text);
  const definition = call && [...byName.values()].find((d) => d.name.startsWith(`${call[1]}(`));
  if (!definition) return null;
  const source = read(path.join(sourceDir, definition.file));
  const comment = new RegExp(`^// ${call[1]}\\(\\): .*(?:\\n//.*)*`, 'm').exec(source);
  if (!comment) return null;
  const [first, ...more] = comment[0].split(/\n\/\/\n/)
      .map((p) => p.replace(/^\/\/ ?/gm, '').replace(/\n/g, ' '));
  return {definition, first, more};
}

function renderStatements(step) {
  const html = [];
  const starts = new Map(step.statements.map((s) => [s.first, s]));
  for (let i = 0; i < step.lines.length; ++i) {
    const statement = starts.get(i);
    if (!statement) {
      html.push(codeLines([step.lines[i]]));
      continue;
    }
    const kind = statement.prints ? ' prints' : statement.makes ? ' makes' : '';
    const tag = kind ? 'mark' : 'span';
    html.push(`<${tag} class="statement${kind}" data-statement="${escapeHtml(statement.text)}">${
      codeLines(step.lines.slice(i, statement.last + 1))}</${tag}>`);
    i = statement.last;
  }
  return html.join('');
}

function renderNotes(step) {
  return step.statements.filter((s) => s.note).map(({text, note}) => `
        <details class="note">
          <summary><code>${escapeHtml(text)}</code> ${
            escapeHtml(note.first.replace(/^\w+\(\): /, ''))}</summary>
          ${note.more.map((p) => `<p>${escapeHtml(p)}</p>`).join('')}
          <p>It runs no member or friend of the program's classes, so no road shows it.</p>${
            note.definition ? `
          <p><a href="${codeHref(note.definition)}">Its definition</a>, in
            <code>${escapeHtml(note.definition.file)}</code>.</p>` : ''}
        </details>`).join('');
}

// Markdown's code spans in a heading's text, as HTML.
const inlineHtml = (text) => escapeHtml(text).replace(/`([^`]+)`/g, '<code>$1</code>');

// The label of a road: the compiler whose road it is where the two take two roads.
function roadLabel(program, compiler = null) {
  const flags = program.flags?.length ?
    `, built with <code class="option">${escapeHtml(program.flags.join(' '))}</code>` : '';
  return compiler ? `The road with ${compiler}, measured under gdb on a Debug build of <code>${
    program.name}</code>${flags} (<a href="#roads">how to read it</a>)` :
    `The road, measured under gdb on a Debug build of <code>${program.name}</code>${flags};
            g++ and clang++ agree (<a href="#roads">how to read it</a>)`;
}

function renderRoad(statements, byName, label, kind = '') {
  const lines = statements.filter((s) => s.road).flatMap((s) => {
    const mark = s.prints ? 'prints' : s.makes ? 'makes' : '';
    return [
      `<span class="statement-line${mark ? ` ${mark}` : ''}${s.clangRoad ? ' differs' : ''}">${
        codeLines([s.text])}</span>`,
      codeLines(s.road, (line) => roadLineHtml(line, byName) ?? escapeHtml(line)),
    ];
  });
  return `
        <figure class="road${kind ? ` ${kind}` : ''}">
          <figcaption>${label}</figcaption>
          <pre class="code"><code>${lines.join('')}</code></pre>
        </figure>`;
}

// A step: what it printed, where it shows a value; its statements, with their notes and their
// links to the guide; and its road, beside that of the same step of another program, if any.
function renderStep(step, i, program, byName) {
  const id = `${program.name}-${i + 1}`;
  const shows = step.caption !== null;
  const makes = step.statements.some((s) => s.makes);
  const quoted = step.quoted?.map((heading) => `<a class="quoted" href="guide.html#${
    encodeURIComponent(heading.id)}">${inlineHtml(heading.text)}</a>`);
  const links = program.section ? (quoted.length ? `
          <p class="quoted">The guide reads this road under ${quoted.join(' and ')}.</p>` : '') : `
          <a class="section" href="guide.html#${encodeURIComponent(step.section.id)}">About <code>${
            escapeHtml(step.caption)}</code> in the guide</a>`;
  const differs = step.statements.some((s) => s.clangRoad);
  let road = renderRoad(step.statements, byName, roadLabel(program, differs ? 'g++' : null));
  if (differs) {
    const clang = step.statements.map((s) => ({...s, road: s.clangRoad ?? s.road}));
    road = `
        <div class="roads compilers">
          <p class="compilers">g++ and clang++ take two roads for the statement marked at the
            side, and both are right: the language leaves the order of its operands to the
            compiler.</p>${road}${
      renderRoad(clang, byName, roadLabel(program, 'clang++'), 'clang')}
        </div>`;
  } else if (step.beside) {
    const index = program.base.steps.indexOf(step.beside);
    road = `
        <div class="roads">${road}${renderRoad(step.beside.statements, byName,
      `The road of <a href="#${program.base.name}-${index + 1}">the same step of
            <code>${program.base.name}</code></a>, measured under gdb on a Debug build of
            <code>${program.base.name}</code>`,
      'beside')}
        </div>`;
  }
  return `
      <li class="step${shows ? '' : ' part'}" id="${id}"${shows ? ` data-caption="${
        escapeHtml(step.caption)}"
          data-shown="${escapeHtml(step.shown)}"` : ''}>${shows ? `
        <pre class="out" aria-label="What step ${i + 1} printed"></pre>` : ''}
        <div class="source">${step.after === undefined ? '' : `
          <p class="added">${step.after === null ? 'Added first' : `Added after <code>${
            escapeHtml(step.after)}</code>`}</p>`}
          <pre class="code statements" aria-label="The statements of step ${i + 1}"><code>${
            renderStatements(step)}</code></pre>${makes || !shows ? '' : `
          <p class="unmade">No statement here changes <code>${escapeHtml(step.shown)}</code>: it
            shows what the steps above left in it.</p>`}${renderNotes(step)}${links}
        </div>${road}
      </li>`;
}

const renderSteps = (program, byName) =>
  program.steps.map((step, i) => renderStep(step, i, program, byName)).join('');

function renderEnding(program, byName) {
  if (program.ending.some((s) => s.clangRoad)) {
    fail(`${program.name}: the roads of main's end differ with the compiler`);
  }
  return program.ending.length ? `
    <div class="ending">
      <p>Where <code>main</code> ends, at its closing brace, its locals are destroyed, the last
        made first:</p>${renderRoad(program.ending, byName, roadLabel(program))}
    </div>` : '';
}

// What the page fills in when it runs a program: its exit status, what it wrote before its first
// caption and on standard error, and its raw bytes.
const runResult = `
    <p class="result"><span class="status" role="status">Not run: this page needs
      JavaScript.</span> <button type="button" class="again" disabled>Run again</button></p>
    <pre class="stray" hidden></pre>`;
const runBytes = `
    <pre class="stderr" hidden></pre>
    <details class="raw">
      <summary>The raw bytes of the transcript</summary>
      <p>Each line of standard output as the program wrote it: its offset, then its bytes in
        hexadecimal, the last one <code>0a</code>, the newline.</p>
      <pre class="hex"></pre>
    </details>`;

function renderProgram(program, byName, edit) {
  const name = program.name;
  return `
  <section class="program runs" id="${name}" data-program="${name}" aria-labelledby="${name}-name">
    <h2 id="${name}-name"><code>${name}</code></h2>${runResult}${edit}
    <ol class="steps">${renderSteps(program, byName)}
    </ol>${renderEnding(program, byName)}${runBytes}
  </section>
`;
}

function renderExample(example, byName, edit) {
  const name = example.name;
  const runs = Boolean(example.transcript);
  const link = (program) => `<a href="#${program}"><code>${program}</code></a>`;
  // Its name and the compiler's options in the comment as code.
  const about = example.about ? inlineHtml(example.about.replace(new RegExp(`^${name}:`),
      `\`${name}\`:`)).replace(/(^|\s)(-f[\w-]+)/g, '$1<code class="option">$2</code>') :
    `A copy of <code>${example.main}</code> with a statement of one's own added, the guide's
      worked example. The statements added are shown here, each with its road; every other
      statement takes the road it takes in ${link(example.base.name)}.`;
  // An example that prints no caption has its output shown whole, above its steps.
  const whole = runs && example.steps.every((step) => step.caption === null);
  const prints = whole ? 'It prints the lines below, which the page runs it to show.' :
    runs ? `It prints ${example.printsAs ? `the transcript of ${
    link(example.printsAs)}, byte for byte` : 'its transcript'}: each caption is shown beside
      its step.${example.beside ? ` Beside the road of each step that shows a value is the road
      of the same step of ${link(example.base.name)}, whose statements are the same but for the
      type: where the two roads differ, the forms differ.` : ''}` : example.copies ?
    `It prints what ${link(example.base.name)} prints: the statements added show nothing.` :
    'The page does not run it: it prints nothing, and what it shows is its roads, below.';
  return `
  <section class="program example${runs ? ' runs' : ''}" id="${name}"${runs ?
    ` data-program="${name}"` : ''} aria-labelledby="${name}-name">
    <h3 id="${name}-name"><code>${name}</code></h3>
    <p class="about">${about}</p>
    <p class="reads">The guide reads it under <a class="section" href="guide.html#${
      encodeURIComponent(example.section.id)}">${inlineHtml(example.section.text)}</a>. ${
      prints}</p>
    <figure class="commands">
      <figcaption>To build it and trace it yourself, the commands of
        <code>examples/experiments.sh</code>, run at the top of the source tree or of a copy of
        the installed documents, with gdb: <code>diff</code> prints nothing when the roads are the
        golden ones.</figcaption>
      <pre class="code"><code>${codeLines(example.commands)}</code></pre>
    </figure>${edit}${runs ? runResult : ''}${whole ? `
    <pre class="out whole" aria-label="What it printed"></pre>` : ''}
    <ol class="steps">${renderSteps(example, byName)}
    </ol>${renderEnding(example, byName)}${runs ? runBytes : ''}
  </section>
`;
}

function renderSources(sources) {
  const files = sources.files.map((file) => {
    const starts = new Map([...file.defined].reverse().map((d) => [d.first, d]));
    const html = [];
    for (let n = 1; n <= file.lines.length;) {
      const definition = starts.get(n);
      const last = definition ? definition.last : n;
      const lines = codeLines(file.lines.slice(n - 1, last), escapeHtml, n);
      const names = file.defined.filter((d) => d.id === definition?.id).map((d) => d.name);
      html.push(definition ? `<span class="definition" id="${escapeHtml(definition.id)}"
        data-name="${escapeHtml(names.join(' and '))}">${lines}</span>` : lines);
      n = last + 1;
    }
    const name = escapeHtml(file.name);
    return `
  <section class="file" id="${name}" aria-labelledby="${name}-name">
    <h2 id="${name}-name"><code>${name}</code></h2>
    <pre class="code numbered"><code>${html.join('')}</code></pre>
  </section>`;
  });
  const index = sources.files.map((file) =>
    `<a href="#${encodeURIComponent(file.name)}"><code>${escapeHtml(file.name)}</code></a>`);
  return {files: files.join(''), index: index.join('\n    ')};
}

// The guide's contents: each section, a heading of level 2, linked, with the headings of level 3
// under it in a list that opens, or stays open where `open`; `page` is the page the links lead
// to, '' for the guide itself.
function renderContents(headings, page, open) {
  const link = (h) => `<a href="${page}#${encodeURIComponent(h.id)}">${inlineHtml(h.text)}</a>`;
  const sections = [];
  for (const heading of headings) {
    if (heading.level === 2) sections.push({heading, parts: []});
    else if (heading.level === 3 && sections.length) sections.at(-1).parts.push(heading);
  }
  const items = sections.map(({heading, parts}) => `
      <li>${link(heading)}${parts.length ? `
        <details${open ? ' open' : ''}><summary>Its ${parts.length} parts</summary>
          <ol>${parts.map((part) => `
            <li>${link(part)}</li>`).join('')}
          </ol>
        </details>` : ''}</li>`);
  return `<ol class="contents">${items.join('')}
    </ol>`;
}

function fill(template, values, file) {
  return template.replace(/\{\{([a-z-]+)\}\}/g, (whole, key) => {
    if (!(key in values)) fail(`${file}: nothing to put in {{${key}}}`);
    return values[key];
  });
}

function main() {
  let options;
  try {
    ({values: options} = parseArgs({
      options: {
        'source-dir': {type: 'string'},
        'cmark-gfm': {type: 'string'},
        guide: {type: 'string'},
        out: {type: 'string'},
        built: {type: 'string', multiple: true, default: []},
        version: {type: 'string', default: ''},
        compiler: {type: 'string', default: ''},
        editor: {type: 'string'},
        depfile: {type: 'string'},
      },
    }));
  } catch (e) {
    fail(e.message);
  }
  for (const required of ['source-dir', 'cmark-gfm']) {
    if (!options[required]) fail(`--${required} is required`);
  }
  const sourceDir = options['source-dir'];
  const guideFile = options.guide ?? path.join(sourceDir, 'docs/transcripts.md');
  try {
    const listed = JSON.parse(read(path.join(sourceDir, 'programs.json')));
    const mains = [...listed.programs, ...listed.examples].filter((p) => p.main);
    const folders = [...new Set([...mains.map((p) => path.posix.dirname(p.main)),
      ...sharedSources])];
    const sources = readSources(sourceDir, folders);
    const guide = renderGuide(options['cmark-gfm'], guideFile, sourceDir, sources.byName);
    const programs = listed.programs.map((p) =>
      readProgram(p, sourceDir, guide, guideFile, sources.byName));
    const examples = listed.examples.map((e) =>
      readExample(e, programs, sourceDir, guide, guideFile, sources.byName));
    if (!options.out) {
      for (const program of programs) {
        for (const step of program.steps) {
          console.log(`${program.name}: ${step.caption} -> #${step.section.id}`);
        }
      }
      for (const example of examples) {
        console.log(`${example.name} -> #${example.section.id}; its roads quoted under ${
          [...new Set(example.steps.flatMap((s) => s.quoted))].map((h) => `#${h.id}`).join(', ')}`);
      }
      return;
    }
    build(options, programs, examples, sources, guide);
  } catch (e) {
    fail(e.message);
  }
}

function build(options, programs, examples, sources, guide) {
  const out = options.out;
  const built = Object.fromEntries(options.built.map((b) => [b.slice(0, b.indexOf('=')),
    b.slice(b.indexOf('=') + 1)]));
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  const running = [...programs, ...examples].filter((p) => p.transcript);
  for (const program of running) {
    if (!built[program.name]) fail(`--built ${program.name}=FILE is required with --out`);
    fs.copyFileSync(built[program.name], path.join(out, `${program.name}.js`));
  }
  const code = renderSources(sources);
  const contents = (list) => list.map((p) => `<a href="#${p.name}">${p.name}</a>`);
  const editor = options.editor ? readEditor(options.editor, read) : null;
  const edit = (name) => (editor ? editorControl(name, editor) : '');
  const values = {
    programs: programs.map((p) => renderProgram(p, sources.byName, edit(p.name))).join(''),
    examples: examples.map((e) => renderExample(e, sources.byName, edit(e.name))).join(''),
    'editor-nav': editor ? '<a href="licences.html">The licences</a>' : '',
    'editor-about': editor ? read(path.join(here, 'editor/about.html')) : '',
    contents: contents(programs).join('\n    '),
    'example-contents': contents(examples).join('\n      '),
    version: escapeHtml(options.version),
    compiler: escapeHtml(options.compiler),
    // The guide's contents under its title.
    guide: guide.html.replace(/<\/h1>/, () => `</h1>
<nav class="guide-contents" id="contents" aria-label="Contents of the guide">
  <p class="contents-title">Contents</p>
  ${renderContents(guide.headings, '', false)}
</nav>`),
    'page-guide-contents': renderContents(guide.headings, 'guide.html', true),
    files: code.files,
    'file-index': code.index,
  };
  for (const page of pages) {
    const file = path.join(here, page);
    fs.writeFileSync(path.join(out, page), fill(read(file), values, file));
  }
  for (const file of copied) {
    read.files.add(path.join(here, file));
    fs.copyFileSync(path.join(here, file), path.join(out, file));
  }
  // The editor's files are kept once used; the compiler's apart, under its version.
  const links = Object.fromEntries([...sources.byName].map(([name, d]) => [name, codeHref(d)]));
  const edited = editor ? writeEditor(out, editor, {entries: [...programs, ...examples], links,
    sourceDir: options['source-dir'], read, fill, values}) : {files: [], compiler: null};
  read.files.add(path.join(here, 'offline.js'));
  const kept = ['./', ...pages, ...copied, 'offline.js', ...running.map((p) => `${p.name}.js`)];
  fs.writeFileSync(path.join(out, 'offline.js'),
      fill(read(path.join(here, 'offline.js')), {files: JSON.stringify(kept),
        compiler: JSON.stringify(edited.compiler)}, 'offline.js'));
  if (options.depfile) {
    read.files.add(fileURLToPath(import.meta.url));
    read.files.add(fileURLToPath(new URL('../tools/sources.mjs', import.meta.url)));
    read.files.add(path.join(here, 'definitions.mjs'));
    read.files.add(fileURLToPath(new URL('../tools/statements.mjs', import.meta.url)));
    read.files.add(path.join(here, 'editor/site.mjs'));
    const escape = (f) => f.replace(/([ #$])/g, '\\$1');
    fs.writeFileSync(options.depfile, `${escape(path.resolve(out, 'index.html'))}: ${
      [...read.files].sort().map(escape).join(' \\\n  ')}\n`);
  }
}

main();
