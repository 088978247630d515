// node build-site.mjs --source-dir DIR --cmark-gfm FILE [--guide FILE]
//                     [--out DIR --built NAME=FILE.js... --version V --compiler TEXT
//                      --editor DIR --depfile FILE]
//
// Builds the site that runs the programs in a browser into the folder --out: index.html, which
// runs the programs given by --built and shows them and the examples of programs.json, guide.html,
// the guide rendered with cmark-gfm, and code.html, the sources of the programs and the examples.
// site/read.mjs reads what the pages show from the sources, and refuses what is not there;
// site/html.mjs renders it into the templates beside this file.
//
// With --editor, the folder that web/editor/build.mjs built, each program and example offers to
// edit its main and build and run it in the page (web/editor/site.mjs puts the editor into the
// site). Without --out it only checks, and prints each caption's section. --depfile writes the
// files it read, for the build to rebuild the site when one changes.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {editorControl, readEditor, writeEditor} from './editor/site.mjs';
import {codeHref, fill, pageValues, renderGuide} from './site/html.mjs';
import {read, readExample, readGuide, readProgram, readSources} from './site/read.mjs';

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
  const editor = options.editor ? readEditor(options.editor, read) : null;
  const values = pageValues({programs, examples, sources, guide, version: options.version,
    compiler: options.compiler, editor: editor && {
      control: (name) => editorControl(name, editor),
      about: read(path.join(here, 'editor/about.html')),
    }});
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
    sourceDir: options['source-dir'], read, fill, values}) : {compiler: null};
  read.files.add(path.join(here, 'offline.js'));
  const kept = ['./', ...pages, ...copied, 'offline.js', ...running.map((p) => `${p.name}.js`)];
  fs.writeFileSync(path.join(out, 'offline.js'),
      fill(read(path.join(here, 'offline.js')), {files: JSON.stringify(kept),
        compiler: JSON.stringify(edited.compiler)}, 'offline.js'));
  if (options.depfile) {
    read.files.add(fileURLToPath(import.meta.url));
    read.files.add(fileURLToPath(new URL('../tools/sources.mjs', import.meta.url)));
    read.files.add(path.join(here, 'site/read.mjs'));
    read.files.add(path.join(here, 'site/html.mjs'));
    read.files.add(path.join(here, 'site/definitions.mjs'));
    read.files.add(fileURLToPath(new URL('../tools/statements.mjs', import.meta.url)));
    read.files.add(path.join(here, 'editor/site.mjs'));
    const escape = (f) => f.replace(/([ #$])/g, '\\$1');
    fs.writeFileSync(options.depfile, `${escape(path.resolve(out, 'index.html'))}: ${
      [...read.files].sort().map(escape).join(' \\\n  ')}\n`);
  }
}

main();
