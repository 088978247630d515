// node web/build/build-site.mjs --source-dir DIR --cmark-gfm FILE [--guide FILE]
//                     [--out DIR --built NAME=FILE.js... --version V --compiler TEXT
//                      --editor DIR --depfile FILE]
//
// Builds the site that runs the programs in a browser into the folder --out, from the files of
// web/page/: index.html, which runs the programs given by --built and shows them and the examples
// of programs.json, guide.html, the guide rendered with cmark-gfm, and code.html, the sources of
// the programs and the examples, each from its template there; the other files at its top as
// they are. read.mjs reads what the pages show from the sources, and refuses what is not there;
// html.mjs renders it into the templates.
//
// With --editor, the folder that web/build/editor/build.mjs built, each program and example
// offers to edit it and build and run it in the page (editor/site.mjs puts the editor into the
// site). Without --out it only checks, and prints each caption's section. --depfile writes the
// files it read, for the build to rebuild the site when one changes.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {editorControl, readEditor, writeEditor} from './editor/site.mjs';
import {
  definitionLinks, fill, pageValues, programSection, renderGuide, renderLessonPages, renderLessons,
} from './html.mjs';
import {importedBy, pageModules} from './modules.mjs';
import {
  read, readExample, readGuide, readLessons, readProgram, readSources,
} from './read.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// The site's files at its top, from web/page/: the pages made from their templates, offline.js
// filled in, and the others copied as they are; the templates of pages made once for each of
// their kind (a lesson's; the licences', the editor's) are in web/page/templates/. offline.js
// keeps them all, and the programs, for use without a network.
const page = path.join(here, '../page');
const tops = fs.readdirSync(page, {withFileTypes: true}).filter((e) => e.isFile())
    .map((e) => e.name).filter((f) => !f.endsWith('.mjs'));
const pages = tops.filter((f) => f.endsWith('.html'));
const copied = tops.filter((f) => !f.endsWith('.html') && f !== 'offline.js');
// The folders whose sources the site carries, besides those of the programs' mains.
const sharedSources = ['console'];

function fail(message) {
  console.error(`build-site: ${message}`);
  process.exit(1);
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
    const guide = renderGuide(readGuide(options['cmark-gfm'], guideFile), guideFile, sourceDir,
        sources.byName);
    const lessons = renderLessons(readLessons(options['cmark-gfm'],
        path.join(sourceDir, 'docs/lessons')), sourceDir, sources.byName);
    // The sections that the steps and the examples link to are the guide's and the lessons'.
    const documents = {...guide, headings: [...guide.headings, ...lessons.flatMap((l) =>
      [l.titleHeading, ...l.headings])], quotes: [...guide.quotes, ...lessons.flatMap((l) =>
      l.quotes)]};
    const programs = listed.programs.map((p) =>
      readProgram(p, sourceDir, documents, guideFile, sources.byName));
    const examples = listed.examples.map((e) =>
      readExample(e, programs, sourceDir, documents, guideFile, sources.byName));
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
    build(options, programs, examples, sources, guide, lessons);
  } catch (e) {
    fail(e.message);
  }
}

function build(options, programs, examples, sources, guide, lessons) {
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
  const editor = options.editor ? readEditor(options.editor, read) : null;
  const editorParts = editor && {
    control: (name) => editorControl(name, editor),
    about: read(path.join(here, 'editor/about.html')),
  };
  const values = pageValues({programs, examples, sources, guide, lessons, version: options.version,
    compiler: options.compiler, editor: editorParts});
  for (const name of pages) {
    const file = path.join(page, name);
    fs.writeFileSync(path.join(out, name), fill(read(file), values, file));
  }
  // The lessons of the tour, each beside its program's section.
  const lessonTemplate = path.join(page, 'templates/lesson.html');
  const lessonPages = renderLessonPages(lessons, read(lessonTemplate), {values,
    file: lessonTemplate, section: (name) => programSection(name, {programs, examples, sources,
      editor: editorParts})});
  for (const {page: name, html} of lessonPages) fs.writeFileSync(path.join(out, name), html);
  for (const file of copied) {
    read.files.add(path.join(page, file));
    fs.copyFileSync(path.join(page, file), path.join(out, file));
  }
  // The page's modules, at their paths in the source tree.
  const modules = pageModules();
  for (const file of modules) {
    const from = path.join(here, '../..', file);
    read.files.add(from);
    fs.mkdirSync(path.join(out, path.dirname(file)), {recursive: true});
    fs.copyFileSync(from, path.join(out, file));
  }
  // The editor's files are kept once the compiler is loaded; the compiler's apart, under its
  // version.
  const edited = editor ? writeEditor(out, editor, {entries: [...programs, ...examples],
    links: definitionLinks(sources.byName), sourceDir: options['source-dir'], read, fill,
    values}) : null;
  const offline = path.join(page, 'offline.js');
  const kept = ['./', ...pages, ...lessonPages.map((l) => l.page), ...copied, 'offline.js',
    ...running.map((p) => `${p.name}.js`), ...modules];
  fs.writeFileSync(path.join(out, 'offline.js'), fill(read(offline), {files: JSON.stringify(kept),
    editor: JSON.stringify(edited)}, 'offline.js'));
  if (options.depfile) {
    // This script and the modules it imports, and those that they import.
    for (const file of importedBy(fileURLToPath(import.meta.url))) read.files.add(file);
    const escape = (f) => f.replace(/([ #$])/g, '\\$1');
    fs.writeFileSync(options.depfile, `${escape(path.resolve(out, 'index.html'))}: ${
      [...read.files].sort().map(escape).join(' \\\n  ')}\n`);
  }
}

main();
