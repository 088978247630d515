// The editor's part of the site, for build-site.mjs: what each program's section offers to edit
// and run it in the page, the files that the editor runs on (the page's modules, the compiler and
// the objects that build.mjs made), a manifest for each program and example
// (web/shared/protocol.mjs's Manifest), and the page of the licences of what the site serves.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {escapeHtml} from '../html.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '../..');

const megabytes = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;

// What build.mjs wrote into `dir`, editor.json, with the folder.
export function readEditor(dir, read) {
  return {dir, ...JSON.parse(read(path.join(dir, 'editor.json')))};
}

// The clang that the page builds with, as the labels of its roads name it.
const compilerName = (editor) =>
  `clang ${editor.clang.version.replace(/-.*/, '')} (@yowasp/clang ${editor.clang.version})`;

// A program's offer to edit its main, in its section.
export function editorControl(name, editor) {
  return `
    <div class="edit" data-edit="${escapeHtml(name)}">
      <button type="button" class="open-editor">Edit <code>${escapeHtml(name)}</code> and run
        it here</button>
      <p class="download">Built in this page by ${compilerName(editor)}, which takes
        ${megabytes(editor.clang.sent)} to download once, kept for later and offline, with the
        editor of every program (<a href="licences.html">its licences</a>).</p>
    </div>`;
}

// The source that the editor opens for a program: its main; for an example that copies a
// program, that program's main with the example's statements added after the statement before
// them, as the guide's worked example adds them.
function editedSource(program, read, sourceDir) {
  const text = read(path.join(sourceDir, program.main));
  if (!program.copies) return text;
  const lines = text.split('\n');
  for (const step of [...program.steps].reverse()) {
    const after = step.after === null ? -1 :
      lines.findIndex((line) => line.trim() === step.after);
    if (after === -1 && step.after !== null) {
      throw new Error(`${program.main} has no line '${step.after}' to add ${program.name}'s after`);
    }
    const indent = /^ */.exec(lines[after] ?? '  ')[0];
    lines.splice(after + 1, 0, ...step.lines.map((l) => indent + l));
  }
  return lines.join('\n');
}

// Puts the editor into the site in `out`: the compiler, the objects, a
// manifest editor/<name>.json for each of `entries` (the programs and examples as
// web/build/read.mjs reads them), and licences.html from its template. `links` maps a function's
// name to its definition in code.html. Returns what the service worker keeps of it: the
// compiler's folder, the name of its cache and its files, and the editor's other files, each from
// the site's root, as the site holds them.
export function writeEditor(out, editor, {entries, links, sourceDir, read, fill, values}) {
  fs.cpSync(path.join(editor.dir, 'editor'), path.join(out, 'editor'), {recursive: true});
  fs.cpSync(path.join(editor.dir, editor.clang.folder), path.join(out, editor.clang.folder),
      {recursive: true});
  const texts = new Map();  // a file's text, read once for all the entries that show it
  const text = (file) => {
    if (!texts.has(file)) texts.set(file, read(path.join(sourceDir, file)));
    return texts.get(file);
  };
  for (const entry of entries) {
    const build = editor.programs[entry.copies ?? entry.name];
    if (!build) throw new Error(`the editor has no build of ${entry.copies ?? entry.name}`);
    const files = Object.fromEntries(build.files.map((f) => [f, text(f)]));
    files[build.main] = editedSource(entry, read, sourceDir);
    /** @type {import('../../shared/protocol.mjs').Manifest} */
    const manifest = {
      name: entry.name,
      main: build.main,
      files,
      headers: Object.fromEntries(build.headers.map((h) => [h, text(h)])),
      // A copy's main is not the one the site build compiled: the page compiles it.
      units: build.units.map((u) => (entry.copies && u.source === build.main ?
        {...u, object: null} : u)),
      objects: build.objects,
      compiler: `${editor.clang.folder}/bundle.js`,
      gzipped: Object.fromEntries(editor.clang.files.filter((f) => f.shipped !== f.name)
          .map((f) => [f.name, {bytes: f.bytes, gzip: f.sent}])),
      compilerName: compilerName(editor),
      links,
    };
    fs.writeFileSync(path.join(out, `editor/${entry.name}.json`), JSON.stringify(manifest));
  }
  const template = path.join(web, 'page/templates/licences.html');
  fs.writeFileSync(path.join(out, 'licences.html'), fill(read(template), {
    ...values,
    compiler: escapeHtml(compilerName(editor)),
    licences: renderLicences(editor, read),
  }, template));
  const below = (folder) => fs.readdirSync(path.join(out, folder), {recursive: true})
      .map((f) => path.posix.join(folder, f.split(path.sep).join('/')))
      .filter((f) => fs.statSync(path.join(out, f)).isFile()).sort();
  return {folder: `${editor.clang.folder}/`,
    cache: `opdemo-${editor.clang.folder.replace(/\//g, '-')}`,
    compiler: below(editor.clang.folder), files: [...below('editor'), 'licences.html']};
}

// The licences: those of the compiler's parts, from licences/ beside this file, then those of
// the npm packages whose code the site serves, from the packages themselves.
function renderLicences(editor, read) {
  const own = [
    ['LLVM: clang, lld, libc++, libc++abi, libunwind and compiler-rt', 'llvm.txt',
      `The compiler in llvm.core.wasm and the C++ library and runtime of the programs it builds,
      from @yowasp/clang ${editor.clang.version}, and the libc++abi and libunwind with exceptions
      that those programs are linked with, in editor/objects/, built from Debian's source package
      of LLVM; the same licence covers the bindings that jco generated for it.`],
    ['wasi-libc', 'wasi-libc.txt', 'The C library of the programs the page builds.'],
    ['@yowasp/runtime', 'yowasp-runtime.txt',
      'The glue in bundle.js that runs the compiler in the page.'],
    ['nanotar', 'nanotar.txt', 'The reader of llvm-resources.tar in bundle.js.'],
  ];
  const sections = own.map(([name, file, about]) => ({name, about,
    text: read(path.join(here, 'licences', file))}));
  for (const p of editor.licences) {
    sections.push({name: `${p.name} ${p.version}`, about: `From npm, under the ${p.license}
      licence${p.name === '@yowasp/clang' ? ': the package of the compiler' :
      ', in editor/codemirror.js'}.${p.text ? '' : ` It ships no text of its licence; its author's
      text of it is that of @yowasp/runtime, above.`}`, text: p.text ?? ''});
  }
  const index = sections.map((s, i) => `<a href="#licence-${i + 1}">${escapeHtml(s.name)}</a>`);
  return `
  <nav aria-label="The licences">
    ${index.join('\n    ')}
  </nav>${sections.map((s, i) => `
  <section class="licence" id="licence-${i + 1}" aria-labelledby="licence-${i + 1}-name">
    <h2 id="licence-${i + 1}-name">${escapeHtml(s.name)}</h2>
    <p>${s.about}</p>
    ${s.text ? `<pre>${escapeHtml(s.text.replace(/\s+$/, ''))}</pre>` : ''}
  </section>`).join('')}`;
}
