// node build-site.mjs --source-dir DIR --cmark-gfm FILE [--guide FILE]
//                     [--out DIR --program NAME=FILE.js... --version V --compiler TEXT]
//
// Builds the site that runs the programs in a browser into the folder --out: index.html and the
// files it loads, with the programs given, and guide.html, the guide rendered with cmark-gfm.
//
// From each program's main.cpp it takes the steps of main: the statements since the previous
// caption, ending with the show statement that prints the next one. From the rendered guide it
// takes each caption's section: the heading that holds the caption (decoded from code page 866)
// as code, in backticks, preferring one under the program's own heading. A caption without such
// a heading is an error, so that the page never links to a section that is not there.
//
// Without --out it only checks the steps and the sections, and prints each caption's section.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const programs = [
  {name: 'pointdemo', main: 'point/main.cpp'},
  {name: 'matrixdemo', main: 'matrix/main.cpp'},
];

function fail(message) {
  console.error(`build-site: ${message}`);
  process.exit(1);
}

function parseArguments(argv) {
  const options = {program: {}};
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (!key.startsWith('--') || value === undefined) fail(`bad argument '${key}'`);
    const name = key.slice(2);
    if (name === 'program') {
      const at = value.indexOf('=');
      options.program[value.slice(0, at)] = value.slice(at + 1);
    } else {
      options[name] = value;
    }
  }
  for (const required of ['source-dir', 'cmark-gfm']) {
    if (!options[required]) fail(`--${required} is required`);
  }
  return options;
}

const escapeHtml = (s) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const unescapeHtml = (s) =>
  s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (entity, body) => {
    const named = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0'};
    if (body[0] !== '#') return named[body.toLowerCase()] ?? entity;
    return String.fromCodePoint(parseInt(body[1] === 'x' ? body.slice(2) : body.slice(1),
        body[1] === 'x' ? 16 : 10));
  });

const cp866 = new TextDecoder('ibm866');

// The bytes of a C string literal's body, escapes resolved.
function literalBytes(body, where) {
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
      if (value > 0xff) fail(`${where}: the escape \\x${match[1]} is not one byte`);
      bytes.push(value);
    } else if ((match = /^[0-7]{1,3}/.exec(rest))) {
      bytes.push(parseInt(match[0], 8));
    } else if ((match = /^["'?\\]/.exec(rest))) {
      bytes.push(match[0].charCodeAt(0));
    } else if ((match = /^[nt]/.exec(rest))) {
      bytes.push(match[0] === 'n' ? 10 : 9);
    } else {
      fail(`${where}: the escape \\${rest[0]} is not understood`);
    }
    i += 1 + match[0].length;
  }
  return Uint8Array.from(bytes);
}

// The steps of main in a program's source: [{caption, lines, printing}], where `lines` are the
// step's source lines, dedented, and the last `printing` of them are the show statement.
function extractSteps(source, file) {
  const lines = source.split('\n');
  const start = lines.findIndex((line) => /^int main\(\) \{$/.test(line));
  const end = lines.findIndex((line, i) => i > start && line === '}');
  if (start === -1 || end === -1) fail(`${file}: no 'int main() {' ... '}' found`);
  const show = /\.show\(\s*caption\(((?:\s*"(?:[^"\\\n]|\\.)*")+)\s*\)\s*\);/g;
  const bodyStart = lines.slice(0, start + 1).join('\n').length + 1;
  const body = lines.slice(start + 1, end).join('\n');
  const lineOf = (offset) => source.slice(0, bodyStart + offset).split('\n').length - 1;
  const steps = [];
  let from = start + 1;
  for (const match of body.matchAll(show)) {
    const where = `${file}:${lineOf(match.index) + 1}`;
    const literals = [...match[1].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((m) => m[1]);
    const caption = cp866.decode(
        Buffer.concat(literals.map((literal) => literalBytes(literal, where))));
    const first = lineOf(match.index);
    const last = lineOf(match.index + match[0].length - 1);
    let stepLines = lines.slice(from, last + 1);
    const printing = last - first + 1;
    while (stepLines.length > printing && stepLines[0].trim() === '') stepLines.shift();
    const indent = Math.min(
        ...stepLines.filter((l) => l.trim() !== '').map((l) => /^ */.exec(l)[0].length));
    stepLines = stepLines.map((l) => l.slice(indent));
    steps.push({caption, lines: stepLines, printing});
    from = last + 1;
  }
  if (steps.length === 0) fail(`${file}: main shows no caption`);
  return steps;
}

// GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens.
const slug = (text) =>
  text.toLowerCase().replace(/[^\p{L}\p{N}\p{M} _-]/gu, '').replace(/ /g, '-');

// The guide as HTML, each heading given an id, and its headings: [{id, level, text, code}].
function renderGuide(cmark, guideFile) {
  let html;
  try {
    html = execFileSync(cmark, ['--extension', 'table', guideFile], {encoding: 'utf8'});
  } catch (e) {
    fail(`${cmark} ${guideFile} failed: ${e.message}`);
  }
  const headings = [];
  const used = new Map();
  html = html.replace(/<h([1-6])>(.*?)<\/h\1>/g, (whole, level, inner) => {
    const text = unescapeHtml(inner.replace(/<[^>]*>/g, ''));
    const code = [...inner.matchAll(/<code>(.*?)<\/code>/g)].map((m) => unescapeHtml(m[1]));
    let id = slug(text);
    const seen = used.get(id) ?? 0;
    used.set(id, seen + 1);
    if (seen) id = `${id}-${seen}`;
    headings.push({id, level: Number(level), text, code});
    return `<h${level} id="${escapeHtml(id)}">${inner}</h${level}>`;
  });
  return {html, headings};
}

// The heading of each step's section: one that holds the caption as code, under the program's
// own heading where the guide has one.
function linkSteps(program, steps, headings, guideFile) {
  let section = '';
  const candidates = new Map();
  for (const heading of headings) {
    if (heading.level <= 2) section = heading.text;
    for (const code of heading.code) {
      const list = candidates.get(code) ?? [];
      list.push({heading, own: section.includes(program)});
      candidates.set(code, list);
    }
  }
  const missing = [];
  for (const step of steps) {
    const list = candidates.get(step.caption) ?? [];
    const chosen = list.find((c) => c.own) ?? list[0];
    if (chosen) step.section = chosen.heading;
    else missing.push(step.caption);
  }
  if (missing.length) {
    fail(`${guideFile} has no heading holding the caption${missing.length > 1 ? 's' : ''} ` +
         `${missing.map((c) => `\`${c}\``).join(', ')} of ${program} in backticks`);
  }
}

function renderProgram(program) {
  const steps = program.steps.map((step, i) => {
    const code = step.lines.map(escapeHtml);
    const split = code.length - step.printing;
    const before = code.slice(0, split).join('\n');
    const printing = code.slice(split).join('\n');
    return `
      <li class="step" data-caption="${escapeHtml(step.caption)}">
        <pre class="out" aria-label="What step ${i + 1} printed"></pre>
        <div class="source">
          <pre><code>${before ? `${before}\n` : ''}<mark>${printing}</mark></code></pre>
          <a href="guide.html#${encodeURIComponent(step.section.id)}">About <code>${
            escapeHtml(step.caption)}</code> in the guide</a>
        </div>
      </li>`;
  });
  const name = program.name;
  return `
  <section class="program" id="${name}" data-program="${name}" aria-labelledby="${name}-name">
    <h2 id="${name}-name"><code>${name}</code></h2>
    <p class="result"><span class="status" role="status">Not run: this page needs
      JavaScript.</span> <button type="button" class="again" disabled>Run again</button></p>
    <pre class="stray" hidden></pre>
    <ol class="steps">${steps.join('')}
    </ol>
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

function fill(template, values, file) {
  return template.replace(/\{\{([a-z-]+)\}\}/g, (whole, key) => {
    if (!(key in values)) fail(`${file}: nothing to put in {{${key}}}`);
    return values[key];
  });
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const sourceDir = options['source-dir'];
  const guideFile = options.guide ?? path.join(sourceDir, 'docs/transcripts.md');
  const guide = renderGuide(options['cmark-gfm'], guideFile);
  for (const program of programs) {
    const file = path.join(sourceDir, program.main);
    program.steps = extractSteps(fs.readFileSync(file, 'utf8'), program.main);
    linkSteps(program.name, program.steps, guide.headings, guideFile);
  }
  if (!options.out) {
    for (const program of programs) {
      for (const step of program.steps) {
        console.log(`${program.name}: ${step.caption} -> #${step.section.id}`);
      }
    }
    return;
  }

  const out = options.out;
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  for (const program of programs) {
    const built = options.program[program.name];
    if (!built) fail(`--program ${program.name}=FILE is required with --out`);
    fs.copyFileSync(built, path.join(out, `${program.name}.js`));
  }
  const values = {programs: programs.map(renderProgram).join('')};
  values.version = escapeHtml(options.version ?? '');
  values.compiler = escapeHtml(options.compiler ?? '');
  values.guide = guide.html;
  for (const page of ['index.html', 'guide.html']) {
    const file = path.join(here, page);
    fs.writeFileSync(path.join(out, page), fill(fs.readFileSync(file, 'utf8'), values, file));
  }
  for (const file of ['style.css', 'page.js', 'run.js', 'offline.js']) {
    fs.copyFileSync(path.join(here, file), path.join(out, file));
  }
}

main();
