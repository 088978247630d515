// The site's pages as HTML, from what site/read.mjs read: the guide, each heading with GitHub's
// anchor for it as its id; each program and example with its steps, their statements, notes and
// roads; the sources, each definition with the id that links to it lead to; and the templates
// filled with them. Every function that a road names links to its definition in code.html. What
// it cannot render (a heading of the guide that cmark-gfm rendered otherwise than
// tools/sources.mjs read it, a road of main's end that differs with the compiler, a blank of a
// template with nothing to put in it) is refused with an Error.
import path from 'node:path';

import {roadLine} from './read.mjs';

export const escapeHtml = (s) =>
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

export const codeHref = (definition) => `code.html#${encodeURIComponent(definition.id)}`;

// A line of a road, its function linked to its definition; null for a line that names no
// function the sources define.
function roadLineHtml(line, byName) {
  const road = roadLine(line, byName);
  if (!road) return null;
  return `${road.indent}<a href="${codeHref(road.definition)}">${escapeHtml(road.name)}</a>${
    escapeHtml(road.rest)}`;
}

// The guide as the site shows it: each heading given an id, which its heading in guide.headings
// takes too, its code blocks in lines and the functions in its roads linked, and its contents
// under its title.
export function renderGuide(guide, guideFile, sourceDir, byName) {
  const {headings} = guide;
  let html = guide.html;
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
      throw new Error(`${guideFile}: cmark-gfm's heading ${at}, '${inner}', is not line ` +
                      `${heading?.line}'s`);
    }
    let id = slug(unescapeHtml(inner.replace(/<[^>]*>/g, '')));
    const seen = used.get(id) ?? 0;
    used.set(id, seen + 1);
    if (seen) id = `${id}-${seen}`;
    heading.id = id;
    return `<h${level} id="${escapeHtml(id)}">${inner}</h${level}>`;
  });
  if (at !== headings.length) {
    throw new Error(`${guideFile}: cmark-gfm found ${at} of its ${headings.length} headings`);
  }
  const pre = /(<pre><code[^>]*>)([\s\S]*?)(<\/code><\/pre>)/g;
  html = html.replace(pre, (whole, open, text, close) =>
    `${open}${codeLines(text.replace(/\n$/, '').split('\n').map(unescapeHtml),
        (line) => roadLineHtml(line, byName) ?? escapeHtml(line))}${close}`);
  html = html.replace(/<table>[\s\S]*?<\/table>/g, (table) => `<div class="table">${table}</div>`);
  // The guide's contents under its title.
  html = html.replace(/<\/h1>/, () => `</h1>
<nav class="guide-contents" id="contents" aria-label="Contents of the guide">
  <p class="contents-title">Contents</p>
  ${renderContents(headings, '', false)}
</nav>`);
  return {...guide, html};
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
    throw new Error(`${program.name}: the roads of main's end differ with the compiler`);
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

// What the templates of the pages are filled with. `editor`, where the site has the editor, gives
// its control in each program's section, control(name), and the page's part about it, about.
export function pageValues({programs, examples, sources, guide, version, compiler, editor}) {
  const edit = (name) => (editor ? editor.control(name) : '');
  const code = renderSources(sources);
  const contents = (list) => list.map((p) => `<a href="#${p.name}">${p.name}</a>`);
  return {
    programs: programs.map((p) => renderProgram(p, sources.byName, edit(p.name))).join(''),
    examples: examples.map((e) => renderExample(e, sources.byName, edit(e.name))).join(''),
    'editor-nav': editor ? '<a href="licences.html">The licences</a>' : '',
    'editor-about': editor ? editor.about : '',
    contents: contents(programs).join('\n    '),
    'example-contents': contents(examples).join('\n      '),
    version: escapeHtml(version),
    compiler: escapeHtml(compiler),
    guide: guide.html,
    'page-guide-contents': renderContents(guide.headings, 'guide.html', true),
    files: code.files,
    'file-index': code.index,
  };
}

export function fill(template, values, file) {
  return template.replace(/\{\{([a-z-]+)\}\}/g, (whole, key) => {
    if (!(key in values)) throw new Error(`${file}: nothing to put in {{${key}}}`);
    return values[key];
  });
}
