// node web/build/editor/build.mjs --npm-prefix DIR --source-dir DIR --builds FILE --out DIR
//                                --runtime-source DIR [--depfile FILE]
//
// Builds what the page's editor needs besides its own scripts, into --out, for build-site.mjs
// to put into the site:
// - clang/<version>/: the compiler that runs in the page, @yowasp/clang as installed under
//   --npm-prefix by `npm ci` from web/build/editor/package-lock.json, in a folder named by its
//   version, so that a new version has new names: its bundle.js as it is, which the page imports
//   as a module, and each other file gzipped, <name>.gz, which the page decompresses as it
//   arrives (web/page/workers/compiler/gzipped.mjs), so that every host sends the same bytes;
// - editor/objects/: the objects of every source of each program and example, main's too,
//   compiled and instrumented (web/shared/toolchain.mjs) by that same clang, so that the page
//   compiles only the sources that an edit changes; the runtime's own (runtime.cpp); and the C++
//   runtime's libraries, libc++abi and libunwind with exceptions, built by that clang from
//   --runtime-source (runtime-build.mjs says how, runtime-source.mjs where from);
// - editor/codemirror.js: the code editor, CodeMirror 6 from the same npm packages, bundled
//   into one file by esbuild (codemirror.mjs says what of it);
// - editor.json: the compiler's version and files, each with its size, the name the site ships
//   it under and the size of that;
//   for each program, its units (each source with the options of its compile besides
//   toolchain.mjs's, the object made of it and the types it declares), the files a learner may
//   edit (main's, the headers it includes and the sources that define what they declare), the
//   other headers its sources may include, and the objects it is linked with besides; and the
//   licences of what the site serves from npm.
//
// --builds is the JSON that web/CMakeLists.txt writes from the build's targets: for each program
// and example, its sources, the static libraries it links and, for each, the options and
// include directories of its compile, with those of the targets it links.
import crypto from 'node:crypto';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {parseArgs, promisify} from 'node:util';
import {Worker, isMainThread, parentPort, workerData} from 'node:worker_threads';
import zlib from 'node:zlib';

import {includes, programFiles} from '../../../tools/roads.mjs';
import {mainStatements} from '../../../tools/statements.mjs';
import {compile, compileRuntime, fileTree} from '../../shared/toolchain.mjs';
import {importedBy} from '../modules.mjs';
import {archiveArgs, runtimeLibraries} from './runtime-build.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The objects are compiled by a few workers, each with its own clang: this file again, in a
// worker thread, which compiles each source it is sent, or the runtime ({runtime: its text}), or
// runs a command of clang's or LLVM's tools ({tool: its arguments, files, output: the file it
// makes}).
async function work(clang, job) {
  if (job.runtime !== undefined) {
    return {object: await compileRuntime(clang.runClang, job.runtime), messages: ''};
  }
  if (job.tool === undefined) return compile(clang.runClang, job);
  let messages = '';
  const run = job.tool[0] === 'ar' ? clang.runLLVM : clang.runClang;
  try {
    const files = await run(job.tool, job.files, {stderr: (bytes) => {
      if (bytes) messages += new TextDecoder().decode(bytes);
    }});
    return {object: files[job.output], messages};
  } catch (e) {
    throw new Error(`${job.tool.join(' ')}\n${messages || e.message}`);
  }
}

if (!isMainThread) {
  const clang = await import(workerData.bundle);
  await clang.runClang(null, {}, {fetchProgress: () => {}});
  parentPort.on('message', async (job) => {
    try {
      parentPort.postMessage(await work(clang, job));
    } catch (e) {
      parentPort.postMessage({error: e.messages ?? e.message ?? e.stack});
    }
  });
}

// Compiles each job it is given on the first of `count` workers that is free.
function pool(bundle, count) {
  const idle = Array.from({length: count}, () =>
    new Worker(fileURLToPath(import.meta.url), {workerData: {bundle}}));
  const all = [...idle];
  const waiting = [];
  const next = () => {
    if (!idle.length || !waiting.length) return;
    const worker = idle.pop();
    const {job, resolve, reject} = waiting.shift();
    worker.once('message', (result) => {
      idle.push(worker);
      next();
      if (result.error) reject(new Error(result.error));
      else resolve(result);
    });
    worker.postMessage(job);
  };
  return {
    compile: (job) => new Promise((resolve, reject) => {
      waiting.push({job, resolve, reject});
      next();
    }),
    close: () => Promise.all(all.map((w) => w.terminate())),
  };
}

function fail(message) {
  console.error(`editor build: ${message}`);
  process.exit(1);
}

const {values: options} = isMainThread ? parseArgs({options: Object.fromEntries(
    ['npm-prefix', 'source-dir', 'builds', 'out', 'runtime-source', 'depfile']
        .map((n) => [n, {type: 'string'}]))}) :
  {values: {}};
for (const name of ['npm-prefix', 'source-dir', 'builds', 'out', 'runtime-source']) {
  if (isMainThread && !options[name]) fail(`--${name} is required`);
}
const sourceDir = path.resolve(options['source-dir'] ?? '.');
const out = path.resolve(options.out ?? '.');
const modules = path.join(path.resolve(options['npm-prefix'] ?? '.'), 'node_modules');
const read = new Set();
// Each file read once, though many compiles take the same sources and headers.
const texts = new Map();
const readText = (file) => {
  const at = path.resolve(file);
  read.add(at);
  if (!texts.has(at)) texts.set(at, fs.readFileSync(at, 'utf8'));
  return texts.get(at);
};

const relative = (file) => path.relative(sourceDir, path.resolve(sourceDir, file))
    .split(path.sep).join('/');
const list = (text) => (text ? text.split('|').filter(Boolean) : []);
// The options of a compile in the page's tree, whose paths are those of the source tree.
const compileOptions = (entry) => [
  ...list(entry.definitions).map((d) => `-D${d}`),
  ...list(entry.includes).map((dir) => `-I${relative(dir)}`),
  ...list(entry.options),
];

// The files below `folders` whose names `pattern` matches, their paths in the source tree.
const below = (folders, pattern) => folders.flatMap((folder) =>
  fs.readdirSync(path.join(sourceDir, folder), {recursive: true})
      .filter((name) => pattern.test(name))
      .map((name) => path.posix.join(folder, name.split(path.sep).join('/'))));

// The tree of the files that a compile may read: the headers and sources below the folders of
// its sources and include directories.
const tree = (folders) => fileTree(below(folders, /\.(h|cpp)$/).map((file) =>
  [file, readText(path.join(sourceDir, file))]));

async function main() {
  const builds = JSON.parse(readText(options.builds));
  const packageJson = JSON.parse(readText(path.join(modules, '@yowasp/clang/package.json')));
  const version = packageJson.version;
  const bundle = pathToFileURL(path.join(modules, '@yowasp/clang/gen/bundle.js')).href;
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(path.join(out, 'editor/objects'), {recursive: true});

  // The compiler's files, each but bundle.js gzipped, at the highest level: 0.2% fewer bytes than
  // zlib's default, for 0.6 s more of one thread beside the objects' compiles.
  const folder = `clang/${version}`;
  fs.mkdirSync(path.join(out, folder), {recursive: true});
  const gen = path.join(modules, '@yowasp/clang/gen');
  const gzip = promisify(zlib.gzip);
  const sized = Promise.all(fs.readdirSync(gen).filter((f) => /\.(js|wasm|tar)$/.test(f)).sort()
      .map(async (name) => {
        const bytes = fs.readFileSync(path.join(gen, name));
        const shipped = name === 'bundle.js' ? name : `${name}.gz`;
        const sent = shipped === name ? bytes :
          await gzip(bytes, {level: zlib.constants.Z_BEST_COMPRESSION});
        fs.writeFileSync(path.join(out, folder, shipped), sent);
        return {name, bytes: bytes.length, shipped, sent: sent.length};
      }));

  // The objects, each compiled once for each source and options, however many programs take it.
  // Each worker compiles the compiler anew, which costs more than a second worker gains on two
  // cores.
  const workers = pool(bundle, Math.max(1, Math.min(4, os.availableParallelism() - 1)));
  const objects = new Map();  // key -> promise of {object, types, locals}
  // A unit a learner may edit has its loops report each round (instrument.mjs), so that the page
  // may stop one that never ends; the others' loops end.
  const unit = ({source, args, statements, ticks}) => {
    const key = JSON.stringify([source, args, statements, ticks]);
    if (!objects.has(key)) {
      const folders = [...new Set([path.posix.dirname(source), ...args.filter((a) =>
        a.startsWith('-I')).map((a) => a.slice(2))])];
      const started = performance.now();
      objects.set(key, workers.compile({source, files: tree(folders), options: args, statements,
        ticks})
          .then(({object: bytes, messages, types, locals}) => {
            if (messages) console.log(messages);
            const hash = crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 12);
            const file = `editor/objects/${path.posix.basename(source, '.cpp')}-${hash}.o`;
            fs.writeFileSync(path.join(out, file), bytes);
            console.log(`editor build: ${file} from ${source} (${
              ((performance.now() - started) / 1000).toFixed(1)} s)`);
            return {source, options: args, object: file, types, locals};
          }));
    }
    return objects.get(key);
  };
  // What every program is linked with besides its units: the runtime's object, then the C++
  // runtime's libraries, each compiled object by object and archived.
  const written = (name, extension) => ({object: bytes}) => {
    const file = `editor/objects/${name}-${
      crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 12)}.${extension}`;
    fs.writeFileSync(path.join(out, file), bytes);
    return file;
  };
  const runtimeSource = path.resolve(options['runtime-source']);
  const readBytes = (file) => {
    read.add(path.resolve(file));
    return fs.readFileSync(file);
  };
  const started = performance.now();
  const runtime = Promise.all([
    workers.compile({runtime: readText(path.join(here, 'runtime.cpp'))})
        .then(written('runtime', 'o')),
    ...runtimeLibraries(runtimeSource, readBytes).map(async (library) => {
      const objects = Object.fromEntries(await Promise.all(library.objects.map(
          async ({args, output}) => {
            const {object, messages} = await workers.compile({tool: args, files: library.files,
              output});
            if (messages) console.log(messages);
            return [output, object];
          })));
      const archive = `${library.name}.a`;
      const file = written(library.name, 'a')(await workers.compile({
        tool: archiveArgs(archive, objects), files: objects, output: archive}));
      console.log(`editor build: ${file}, ${library.objects.length} objects (${
        ((performance.now() - started) / 1000).toFixed(1)} s from the start of the runtime)`);
      return file;
    }),
  ]);

  const libraries = new Map(builds.libraries.map((l) => [l.name, l]));
  const programs = {};
  for (const program of builds.programs) {
    const main = relative(program.main);
    const args = compileOptions(program);
    const units = [{source: main, args,
      statements: mainStatements(readText(path.join(sourceDir, main)))}];
    for (const source of program.sources.map(relative).filter((s) => s !== main)) {
      units.push({source, args, statements: null});
    }
    for (const name of program.libraries) {
      const library = libraries.get(name);
      if (!library) fail(`${program.name} links ${name}, which --builds does not describe`);
      for (const source of library.sources.map(relative)) {
        units.push({source, args: compileOptions(library), statements: null});
      }
    }
    // The headers its sources may include: those below the folders of its sources and include
    // directories.
    const folders = new Set(units.flatMap((u) => [path.posix.dirname(u.source),
      ...u.args.filter((a) => a.startsWith('-I')).map((a) => a.slice(2))]));
    const headers = [...new Set(below([...folders], /\.h$/))].sort();
    // What a learner may edit: main's file and the headers it includes, each followed by the
    // sources that include it, which define what it declares.
    const read = (file) => (fs.existsSync(path.join(sourceDir, file)) ?
      readText(path.join(sourceDir, file)) : null);
    const own = programFiles(main, read, headers);
    const files = [main];
    for (const header of own.slice(1)) {
      files.push(header, ...units.map((u) => u.source).filter((s) => s !== main &&
        !files.includes(s) && includes(s, read, headers).includes(header)));
    }
    const built = await Promise.all(units.map((u) => unit({...u,
      ticks: files.includes(u.source)})));
    programs[program.name] = {main, units: built, files,
      headers: headers.filter((h) => !files.includes(h)), objects: await runtime};
  }
  await workers.close();
  const files = await sized;

  // The code editor, and the licences of the npm packages whose code the site serves.
  const require = createRequire(path.join(modules, '..', 'package.json'));
  const entry = path.join(here, 'codemirror.mjs');
  read.add(entry);
  const bundled = await require('esbuild').build({entryPoints: [entry], bundle: true,
    format: 'esm', minify: true, outfile: path.join(out, 'editor/codemirror.js'),
    metafile: true, legalComments: 'none', logLevel: 'warning',
    nodePaths: [modules]});
  const packages = new Set(Object.keys(bundled.metafile.inputs)
      .map((input) => /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input)?.[1]).filter(Boolean));
  packages.add('@yowasp/clang');
  const licences = [...packages].sort().map((name) => {
    const dir = path.join(modules, name);
    const {version: v, license} = JSON.parse(fs.readFileSync(path.join(dir, 'package.json')));
    const file = fs.readdirSync(dir).find((f) => /^licen[cs]e/i.test(f));
    return {name, version: v, license, text: file ? fs.readFileSync(path.join(dir, file), 'utf8') :
      null};
  });

  fs.writeFileSync(path.join(out, 'editor.json'), `${JSON.stringify({
    clang: {version, folder, files,
      bytes: files.reduce((sum, f) => sum + f.bytes, 0),
      sent: files.reduce((sum, f) => sum + f.sent, 0)},
    programs,
    licences,
  }, null, 1)}\n`);
  if (options.depfile) {
    // This script and the modules it imports, and those that they import.
    for (const file of importedBy(fileURLToPath(import.meta.url))) read.add(file);
    const escape = (f) => f.replace(/([ #$])/g, '\\$1');
    fs.writeFileSync(options.depfile, `${escape(path.join(out, 'editor.json'))}: ${
      [...read].sort().map(escape).join(' \\\n  ')}\n`);
  }
}

if (isMainThread) main().catch((e) => fail(e.messages ?? e.stack));
