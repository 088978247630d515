// The site's pages as HTML, from what read.mjs read: the guide, each heading with GitHub's anchor
// for it as its id; each program and example with its steps, their statements, notes and roads,
// which web/shared/render.mjs renders as the page renders a run of an edited program; the
// sources, each definition with the id that links to it lead to; and the templates filled with
// them. Every function that a road names links to its definition in code.html. What it cannot
// render (a heading of the guide that cmark-gfm rendered otherwise than tools/sources.mjs read
// it, a road of main's end that differs with the compiler, a blank of a template with nothing
// to put in it) is refused with an Error.
import fs from 'node:fs';
import path from 'node:path';

import {parseRoadLine, roadLineText} from '../../tools/roads.mjs';
import {documentPage} from './read.mjs';
import {
  codeLine, escapeHtml, h, inline, roadFigure, roadLine, roadLines, stepItem, toHtml,
} from '../shared/render.mjs';

export {escapeHtml};

const unescapeHtml = (s) =>
  s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (entity, body) => {
    const named = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0'};
    if (body[0] !== '#') return named[body.toLowerCase()] ?? entity;
    return String.fromCodePoint(parseInt(body[1] === 'x' ? body.slice(2) : body.slice(1),
        body[1] === 'x' ? 16 : 10));
  });

// GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens.
const slug = (text) =>
  text.toLowerCase().replace(/[^\p{L}\p{N}\p{M} _-]/gu, '').replace(/ /g, '-');

export const codeHref = (definition) => `code.html#${encodeURIComponent(definition.id)}`;

// Where a heading of the guide, or of a lesson of the tour, is.
const sectionHref = (heading) => `${heading.page}#${encodeURIComponent(heading.id)}`;

// Each function the sources define, by name -> the link to its definition.
export const definitionLinks = (byName) =>
  Object.fromEntries([...byName].map(([name, d]) => [name, codeHref(d)]));

// A line of code that may be a line of a road, its function linked where the sources define it.
function linkedLine(text, links) {
  const line = parseRoadLine(text);
  return line.function !== undefined && links[line.function] && roadLineText(line) === text ?
    roadLine(line, links) : codeLine(text);
}

// A document as the site shows it, from cmark-gfm's HTML: each heading given an id, which its
// heading in `headings` takes too; its links to other files of the source tree, which the site
// does not carry, as the files' paths; its code blocks in lines, the functions in its roads
// linked; its tables in a block that scrolls.
function renderDocument(html, headings, {file, sourceDir, links, roadFences = []}) {
  // The roads it quotes, whose lines never wrap (style.css); the lines of the Markdown that
  // cmark-gfm gave each block, which only that needs.
  html = html.replace(/<pre data-sourcepos="(\d+):[^"]*">/g, (whole, line) =>
    (roadFences.includes(Number(line)) ? '<pre class="road-quote">' : '<pre>'))
      .replace(/ data-sourcepos="[^"]*"/g, '');
  // A link to the guide or to a lesson, a page of the site, leads to that page, at the same
  // heading; a link to another file of the source tree, which the site does not carry, is the
  // file's path from the top of the tree, after the link's text where that is not the file's
  // name. A link's text may run over lines of the Markdown.
  const from = path.relative(sourceDir, path.dirname(file));
  let out = html.replace(/<a href="([^"#:]+)(#[^"]*)?">([\s\S]*?)<\/a>/g, (whole, target, at, text) => {
    const linked = path.posix.join(from, unescapeHtml(target));
    const page = documentPage(linked);
    if (page) {
      if (!fs.existsSync(path.join(sourceDir, linked))) {
        throw new Error(`${file}: its link to ${linked} leads to no document`);
      }
      return `<a href="${page}${at ?? ''}">${text}</a>`;
    }
    const code = `<code>${escapeHtml(linked)}</code>`;
    return text === escapeHtml(path.posix.basename(linked)) ? code : `${text} (${code})`;
  });
  const used = new Map();
  let at = 0;
  out = out.replace(/<h([1-6])>(.*?)<\/h\1>/g, (whole, level, inner) => {
    const heading = headings[at++];
    if (heading?.level !== Number(level)) {
      throw new Error(`${file}: cmark-gfm's heading ${at}, '${inner}', is not line ` +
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
    throw new Error(`${file}: cmark-gfm found ${at} of its ${headings.length} headings`);
  }
  const pre = /(<pre[^>]*><code[^>]*>)([\s\S]*?)(<\/code><\/pre>)/g;
  out = out.replace(pre, (whole, open, text, close) =>
    `${open}${text.replace(/\n$/, '').split('\n').map(unescapeHtml)
        .map((line) => toHtml(linkedLine(line, links))).join('')}${close}`);
  return out.replace(/<table>[\s\S]*?<\/table>/g, (table) => `<div class="table">${table}</div>`);
}

// The guide as the site shows it, a document (above) with its contents under its title.
export function renderGuide(guide, guideFile, sourceDir, byName) {
  const html = renderDocument(guide.html, guide.headings, {file: guideFile, sourceDir,
    links: definitionLinks(byName), roadFences: guide.roadFences}).replace(/<\/h1>/, () => `</h1>
<nav class="guide-contents" id="contents" aria-label="Contents of the guide">
  <p class="contents-title">Contents</p>
  ${renderContents(guide.headings, '', false)}
</nav>`);
  return {...guide, html};
}

// The lessons as the site shows them: each text a document (above), each exercise's
// instruction and hints too.
export function renderLessons(lessons, sourceDir, byName) {
  const links = definitionLinks(byName);
  return lessons.map((lesson) => {
    const options = {file: lesson.file, sourceDir, links};
    return {...lesson, html: renderDocument(lesson.html, lesson.headings, {...options,
      roadFences: lesson.roadFences}),
      exercises: lesson.exercises.map((e) => ({...e,
        instructionHtml: renderDocument(e.instructionHtml, [], options),
        hintsHtml: e.hintsHtml.map((hint) => renderDocument(hint, [], options))}))};
  });
}

function notes(step, links) {
  return step.statements.filter((s) => s.note).map(({text, note}) => h('details', {class: 'note'},
      h('summary', {}, h('code', {}, text), ` ${note.first.replace(/^\w+\(\): /, '')}`),
      note.more.map((p) => h('p', {}, p)),
      h('p', {}, 'It runs no function of the program\'s own types, so no road shows it.'),
      note.definition ? h('p', {}, h('a', {href: links[note.definition.name] ??
        codeHref(note.definition)}, 'Its definition'), ', in ', h('code', {}, note.definition.file),
      '.') : null));
}

// The label of a road: the compiler whose road it is where the two take two roads.
function roadLabel(program, compiler = null) {
  const flags = program.flags?.length ?
    [', built with ', h('code', {class: 'option'}, program.flags.join(' '))] : [];
  const how = ['(', h('a', {href: 'index.html#roads'}, 'how to read it'), ')'];
  return compiler ?
    [`The road with ${compiler}, measured under gdb on a Debug build of `,
      h('code', {}, program.name), flags, ' ', how] :
    ['The road, measured under gdb on a Debug build of ', h('code', {}, program.name), flags,
      '; g++ and clang++ agree ', how];
}

// The statements of a step with their golden roads as data, for render.mjs.
const withRoads = (statements) => statements.map((s) => ({...s, road: s.road && roadLines(s.road),
  differs: Boolean(s.clangRoad)}));

// A step: what it printed, where it shows a value; its statements, with their notes and their
// links to the guide; and its road, beside that of the same step of another program, if any.
// `home` is the page that holds the other programs' sections: '' on index.html itself.
function renderStep(step, i, program, links, home) {
  const quoted = step.quoted?.map((heading) => h('a', {class: 'quoted',
    href: sectionHref(heading)}, inline(heading.text)));
  const guide = program.section ? (quoted.length ? h('p', {class: 'quoted'},
      'The guide reads this road under ', quoted.flatMap((q, n) => (n ? [' and ', q] : [q])),
      '.') : null) :
    h('a', {class: 'section', href: sectionHref(step.section)},
        'About ', h('code', {}, step.caption), ' in the guide');
  const shows = step.caption !== null;
  const unmade = shows && !step.statements.some((s) => s.makes) ? h('p', {class: 'unmade'},
      'No statement here changes ', h('code', {}, step.shown),
      ': it shows what the steps above left in it.') : null;
  const statements = withRoads(step.statements);
  const differs = step.statements.some((s) => s.clangRoad);
  let road = roadFigure(statements, {label: roadLabel(program, differs ? 'g++' : null), links});
  if (differs) {
    const clang = step.statements.map((s) => ({...s, road: s.clangRoad ?? s.road}));
    road = h('div', {class: 'roads compilers'}, h('p', {class: 'compilers'}, 'g++ and clang++ ' +
        'take two roads for the statement marked at the side, and both are right: the language ' +
        'leaves the order of its operands to the compiler.'), road,
    roadFigure(withRoads(clang), {label: roadLabel(program, 'clang++'), links, kind: 'clang'}));
  } else if (step.beside) {
    const index = program.base.steps.indexOf(step.beside);
    road = h('div', {class: 'roads'}, road, roadFigure(withRoads(step.beside.statements), {
      label: ['The road of ', h('a', {href: `${home}#${program.base.name}-${index + 1}`},
          'the same step of ', h('code', {}, program.base.name)),
      ', measured under gdb on a Debug build of ', h('code', {}, program.base.name)],
      links, kind: 'beside'}));
  }
  return toHtml(stepItem(step, i + 1, {id: `${program.name}-${i + 1}`,
    source: [unmade, notes(step, links), guide], road}));
}

const renderSteps = (program, links, home = '') =>
  program.steps.map((step, i) => renderStep(step, i, program, links, home)).join('');

function renderEnding(program, links) {
  if (program.ending.some((s) => s.clangRoad)) {
    throw new Error(`${program.name}: the roads of main's end differ with the compiler`);
  }
  return program.ending.length ? toHtml(h('div', {class: 'ending'}, h('p', {},
      'Where ', h('code', {}, 'main'), ' ends, at its closing brace, its locals are destroyed, ' +
      'the last made first:'), roadFigure(withRoads(program.ending),
      {label: roadLabel(program), links}))) : '';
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

function renderProgram(program, links, edit) {
  const name = program.name;
  return `
  <section class="program runs" id="${name}" data-program="${name}" aria-labelledby="${name}-name">
    <h2 id="${name}-name"><code>${name}</code></h2>${runResult}${edit}
    <ol class="steps">${renderSteps(program, links)}
    </ol>${renderEnding(program, links)}${runBytes}
  </section>
`;
}

// Markdown's code spans in a heading's text, as HTML.
const inlineHtml = (text) => inline(text).map(toHtml).join('');

function renderExample(example, links, edit, home = '') {
  const name = example.name;
  const runs = Boolean(example.transcript);
  const link = (program) => `<a href="${home}#${program}"><code>${program}</code></a>`;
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
    <p class="reads">The guide reads it under <a class="section" href="${
      sectionHref(example.section)}">${inlineHtml(example.section.text)}</a>. ${
      prints}</p>
    <figure class="commands">
      <figcaption>To build it and trace it yourself, the commands of
        <code>examples/experiments.sh</code>, run at the top of the source tree or of a copy of
        the installed documents, with gdb: <code>diff</code> prints nothing when the roads are the
        golden ones.</figcaption>
      <pre class="code"><code>${
        example.commands.map((c) => toHtml(codeLine(c))).join('')}</code></pre>
    </figure>${edit}${runs ? runResult : ''}${whole ? `
    <pre class="out whole" role="group" aria-label="What it printed"></pre>` : ''}
    <ol class="steps">${renderSteps(example, links, home)}
    </ol>${renderEnding(example, links)}${runs ? runBytes : ''}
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
      const lines = file.lines.slice(n - 1, last).map((line, i) =>
        toHtml(codeLine(line, null, n + i))).join('');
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

// The lessons of the tour in a list, each with its exercises, `current` marked.
function renderTourContents(lessons, current = null) {
  return `<ol class="tour-list">${lessons.map((lesson) => `
      <li${lesson === current ? ' aria-current="page"' : ''}><a href="${lesson.page}">${
  inlineHtml(lesson.title)}</a>${lesson.exercises.length ? `
        <ul class="tour-exercises">${lesson.exercises.map((e) => `
          <li data-exercise="${escapeHtml(e.id)}"><a href="${lesson.page}#exercise-${e.id}">${
  inlineHtml(e.title)}</a></li>`).join('')}
        </ul>` : ''}</li>`).join('')}
    </ol>`;
}

// Files of an exercise, {path: text}, under a summary that opens them: what a page without its
// scripts, which cannot run the editor, shows of its start and its solution.
const filesHtml = (summary, files) => `
      <details class="files"><summary>${summary}</summary>${Object.entries(files).map(([file,
    text]) => `
        <p><code>${escapeHtml(file)}</code></p>
        <pre><code>${text.replace(/\n$/, '').split('\n').map((line) => toHtml(codeLine(line)))
      .join('')}</code></pre>`).join('')}
      </details>`;

// An exercise as its lesson shows it: its instruction, its buttons, the place of its checks'
// results, its hints, and what the page needs to run it (its files and checks), as JSON that no
// text of it can end. Its buttons are shown by the page's script, which runs them; without it,
// the page shows the files of its start and of a solution instead.
function renderExercise(exercise) {
  const id = `exercise-${exercise.id}`;
  const data = JSON.stringify({program: exercise.program, start: exercise.start,
    solution: exercise.solution, checks: exercise.checks}).replace(/</g, '\\u003c');
  return `
    <section class="exercise" id="${id}" data-exercise="${escapeHtml(exercise.id)}"
      aria-labelledby="${id}-name">
      <h2 id="${id}-name">Exercise: ${inlineHtml(exercise.title)}</h2>
      ${exercise.instructionHtml}
      <p class="exercise-bar" hidden><button type="button" class="try">Try it in the editor</button>
        <button type="button" class="solve">Show a solution</button></p>
      <noscript>${filesHtml('Its start', exercise.start)}${
  filesHtml('A solution', exercise.solution)}</noscript>
      <div class="checks" role="status" aria-label="What the checks found"></div>${
  exercise.hintsHtml.map((hint, i) => `
      <details class="hint"><summary>Hint ${i + 1}</summary>${hint}</details>`).join('')}
      <script type="application/json" class="exercise-data">${data}</script>
    </section>`;
}

// Each lesson's page: its text and exercises beside its program's section, which `section(name)`
// renders as index.html does, and the links to the lessons before and after it.
export function renderLessonPages(lessons, template, {section, values, file}) {
  const link = (lesson, rel, label) => (lesson ? `<a rel="${rel}" href="${lesson.page}">${label}: ${
    inlineHtml(lesson.title)}</a>` : '');
  return lessons.map((lesson, i) => ({page: lesson.page, html: fill(template, {...values,
    slug: escapeHtml(lesson.slug),
    program: escapeHtml(lesson.program),
    'title-text': escapeHtml(lesson.title.replace(/`/g, '')),
    title: inlineHtml(lesson.title),
    number: String(i + 1),
    count: String(lessons.length),
    prev: link(lessons[i - 1], 'prev', 'Before'),
    next: link(lessons[i + 1], 'next', 'Next'),
    contents: renderTourContents(lessons, lesson),
    text: lesson.html,
    exercises: lesson.exercises.map(renderExercise).join(''),
    'program-section': section(lesson.program),
  }, file)}));
}

// What the templates of the pages are filled with. `editor`, where the site has the editor, gives
// its control in each program's section, control(name), and the page's part about it, about.
export function pageValues({programs, examples, sources, guide, lessons = [], version, compiler,
  editor}) {
  const edit = (name) => (editor ? editor.control(name) : '');
  const code = renderSources(sources);
  const links = definitionLinks(sources.byName);
  const contents = (list) => list.map((p) => `<a href="#${p.name}">${p.name}</a>`);
  return {
    programs: programs.map((p) => renderProgram(p, links, edit(p.name))).join(''),
    examples: examples.map((e) => renderExample(e, links, edit(e.name))).join(''),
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
    'tour-contents': renderTourContents(lessons),
  };
}

// A program's or an example's section, as index.html shows it, for a lesson's page: its links to
// the other programs' sections lead to index.html.
export function programSection(name, {programs, examples, sources, editor}) {
  const links = definitionLinks(sources.byName);
  const edit = editor ? editor.control(name) : '';
  const program = programs.find((p) => p.name === name);
  if (program) return renderProgram(program, links, edit);
  const example = examples.find((e) => e.name === name);
  if (!example) throw new Error(`a lesson's program '${name}' is no program or example`);
  return renderExample(example, links, edit, 'index.html');
}

export function fill(template, values, file) {
  return template.replace(/\{\{([a-z-]+)\}\}/g, (whole, key) => {
    if (!(key in values)) throw new Error(`${file}: nothing to put in {{${key}}}`);
    return values[key];
  });
}
