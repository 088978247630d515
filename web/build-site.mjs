// node build-site.mjs --source-dir DIR --cmark-gfm FILE [--guide FILE]
//                     [--out DIR --built NAME=FILE.js... --version V --compiler TEXT
//                      --depfile FILE]
//
// Builds the site that runs the programs in a browser into the folder --out: index.html, which
// runs the programs given by --built, guide.html, the guide rendered with cmark-gfm, and
// code.html, the sources of the programs. The programs are those of programs.json beside this
// script, each with its main and the stem of its golden files (.out, .roads).
//
// The page shows each program's steps (tools/sources.mjs reads them from its main): the
// statements since the previous caption, those that make the value shown and the one that
// prints it marked; the road of those statements, from the golden roads; and the link to the
// caption's section of the guide, the one heading that holds the caption in backticks. Every
// function that a road names links to its definition in code.html. Each of these the build
// refuses to do without: a caption without its section, a road that is of no statement of main,
// a function without its definition, a statement that neither runs a road nor is explained by
// a comment of its function all stop it, so that the page shows nothing that is not there.
//
// Without --out it only checks, and prints each caption's section. --depfile writes the files
// it read, for the build to rebuild the site when one changes.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {captionSection, guideHeadings, mainSteps, readRoads} from '../tools/sources.mjs';
import {definitions} from './definitions.mjs';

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
      const defined = definitions(source).map((d) => {
        let id = d.name.replace(/ /g, '_');
        if (ids.has(id)) id = `${id}@${file}`;
        ids.add(id);
        const definition = {...d, file, id};
        if (!byName.has(d.name)) byName.set(d.name, definition);
        return definition;
      });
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
// its roads linked; and its headings, as tools/sources.mjs reads them, each with its id.
function renderGuide(cmark, guideFile, byName) {
  const headings = guideHeadings(read(guideFile));
  let html;
  try {
    html = execFileSync(cmark, ['--extension', 'table', guideFile], {encoding: 'utf8'});
  } catch (e) {
    fail(`${cmark} ${guideFile} failed: ${e.message}`);
  }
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
  return {html, headings};
}

// The program's steps from its main, each with its section of the guide and the roads of its
// statements from the golden roads, and the statements after the last step that have a road.
function readProgram(program, sourceDir, guide, guideFile, byName) {
  const {steps, rest} = mainSteps(read(path.join(sourceDir, program.main)), program.main);
  const roadsFile = `${program.golden}.roads`;
  const roads = readRoads(read(path.join(sourceDir, roadsFile)), roadsFile);
  let next = 0;
  for (const statement of [...steps.flatMap((step) => step.statements), ...rest]) {
    if (next < roads.length && roads[next].text === statement.text) {
      statement.road = roads[next++].road;
    }
  }
  if (next < roads.length) {
    fail(`${roadsFile}: the road of '${roads[next].text}' is of no statement of ` +
         `${program.main}, in order`);
  }
  for (const line of roads.flatMap((r) => r.road)) {
    if (!line.trim().startsWith('afterwards ') && !roadLineHtml(line, byName)) {
      fail(`${roadsFile}: '${line.trim()}' names a function that no source of the site defines`);
    }
  }

  const missing = [];
  for (const step of steps) {
    const {heading, count} = captionSection(guide.headings, step.caption);
    if (heading) step.section = heading;
    else missing.push(`\`${step.caption}\`${count ? ` (${count} headings hold it, not one)` : ''}`);
    for (const statement of step.statements.filter((s) => !s.road)) {
      statement.note = explanation(statement.text, byName, sourceDir);
      if (!statement.note) {
        fail(`${program.main}: '${statement.text}' runs no road and no comment says what it does`);
      }
    }
  }
  if (missing.length) {
    fail(`${guideFile} has no heading holding the caption${missing.length > 1 ? 's' : ''} ` +
         `${missing.join(', ')} of ${program.name} in backticks`);
  }
  return {...program, steps, ending: rest.filter((s) => s.road)};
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
          <p>It runs no member or friend of the program's class, so no road shows it.</p>
          <p><a href="${codeHref(note.definition)}">Its definition</a>, in
            <code>${escapeHtml(note.definition.file)}</code>.</p>
        </details>`).join('');
}

function renderRoad(statements, byName, program) {
  const lines = statements.filter((s) => s.road).flatMap((s) => {
    const kind = s.prints ? 'prints' : s.makes ? 'makes' : '';
    return [
      `<span class="statement-line${kind ? ` ${kind}` : ''}">${codeLines([s.text])}</span>`,
      codeLines(s.road, (line) => roadLineHtml(line, byName) ?? escapeHtml(line)),
    ];
  });
  return `
        <figure class="road">
          <figcaption>The road, measured under gdb on a Debug build of <code>${program}</code>;
            g++ and clang++ agree (<a href="#roads">how to read it</a>)</figcaption>
          <pre class="code"><code>${lines.join('')}</code></pre>
        </figure>`;
}

function renderProgram(program, byName) {
  const steps = program.steps.map((step, i) => {
    const makes = step.statements.some((s) => s.makes);
    return `
      <li class="step" id="${program.name}-${i + 1}" data-caption="${escapeHtml(step.caption)}"
          data-shown="${escapeHtml(step.shown)}">
        <pre class="out" aria-label="What step ${i + 1} printed"></pre>
        <div class="source">
          <pre class="code statements" aria-label="The statements of step ${i + 1}"><code>${
            renderStatements(step)}</code></pre>${makes ? '' : `
          <p class="unmade">No statement here changes <code>${escapeHtml(step.shown)}</code>: it
            shows what the steps above left in it.</p>`}${renderNotes(step)}
          <a class="section" href="guide.html#${encodeURIComponent(step.section.id)}">About <code>${
            escapeHtml(step.caption)}</code> in the guide</a>
        </div>${renderRoad(step.statements, byName, program.name)}
      </li>`;
  });
  const ending = program.ending.length ? `
    <div class="ending">
      <p>Where <code>main</code> ends, at its closing brace, its locals are destroyed, the last
        made first:</p>${renderRoad(program.ending, byName, program.name)}
    </div>` : '';
  const name = program.name;
  return `
  <section class="program" id="${name}" data-program="${name}" aria-labelledby="${name}-name">
    <h2 id="${name}-name"><code>${name}</code></h2>
    <p class="result"><span class="status" role="status">Not run: this page needs
      JavaScript.</span> <button type="button" class="again" disabled>Run again</button></p>
    <pre class="stray" hidden></pre>
    <ol class="steps">${steps.join('')}
    </ol>${ending}
    <pre class="stderr" hidden></pre>
    <details class="raw">
      <summary>The raw bytes of the transcript</summary>
      <p>Each line of standard output as the program wrote it: its offset, then its bytes in
        hexadecimal, the last one <code>0a</code>, the newline.</p>
      <pre class="hex"></pre>
    </details>
  </section>
`;
}

function renderSources(sources) {
  const files = sources.files.map((file) => {
    const starts = new Map(file.defined.map((d) => [d.first, d]));
    const html = [];
    for (let n = 1; n <= file.lines.length;) {
      const definition = starts.get(n);
      const last = definition ? definition.last : n;
      const lines = codeLines(file.lines.slice(n - 1, last), escapeHtml, n);
      html.push(definition ? `<span class="definition" id="${escapeHtml(definition.id)}"
        data-name="${escapeHtml(definition.name)}">${lines}</span>` : lines);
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
  let programs;
  try {
    programs = JSON.parse(read(path.join(here, 'programs.json')));
    const folders = [...new Set([...programs.map((p) => path.posix.dirname(p.main)),
      ...sharedSources])];
    const sources = readSources(sourceDir, folders);
    const guide = renderGuide(options['cmark-gfm'], guideFile, sources.byName);
    programs = programs.map((p) => readProgram(p, sourceDir, guide, guideFile, sources.byName));
    if (!options.out) {
      for (const program of programs) {
        for (const step of program.steps) {
          console.log(`${program.name}: ${step.caption} -> #${step.section.id}`);
        }
      }
      return;
    }
    build(options, programs, sources, guide);
  } catch (e) {
    fail(e.message);
  }
}

function build(options, programs, sources, guide) {
  const out = options.out;
  const built = Object.fromEntries(options.built.map((b) => [b.slice(0, b.indexOf('=')),
    b.slice(b.indexOf('=') + 1)]));
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  for (const program of programs) {
    if (!built[program.name]) fail(`--built ${program.name}=FILE is required with --out`);
    fs.copyFileSync(built[program.name], path.join(out, `${program.name}.js`));
  }
  const code = renderSources(sources);
  const values = {
    programs: programs.map((p) => renderProgram(p, sources.byName)).join(''),
    contents: programs.map((p) => `<a href="#${p.name}">${p.name}</a>`).join('\n    '),
    version: escapeHtml(options.version),
    compiler: escapeHtml(options.compiler),
    guide: guide.html,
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
  read.files.add(path.join(here, 'offline.js'));
  const kept = ['./', ...pages, ...copied, 'offline.js', ...programs.map((p) => `${p.name}.js`)];
  fs.writeFileSync(path.join(out, 'offline.js'),
      fill(read(path.join(here, 'offline.js')), {files: JSON.stringify(kept)}, 'offline.js'));
  if (options.depfile) {
    read.files.add(fileURLToPath(import.meta.url));
    read.files.add(fileURLToPath(new URL('../tools/sources.mjs', import.meta.url)));
    read.files.add(path.join(here, 'definitions.mjs'));
    const escape = (f) => f.replace(/([ #$])/g, '\\$1');
    fs.writeFileSync(options.depfile, `${escape(path.resolve(out, 'index.html'))}: ${
      [...read.files].sort().map(escape).join(' \\\n  ')}\n`);
  }
}

main();
