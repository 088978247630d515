// The compiler's worker (a module worker, which client.mjs starts): loads @yowasp/clang once, its
// files gzipped as the site ships them (gzipped.mjs), with the progress of their download, then
// builds each program it is sent as web/shared/toolchain.mjs says: each of its units whose
// source, or a file the source includes, the learner changed, is compiled anew, and linked with
// the objects that the site build made of the others. The messages are those of
// web/shared/protocol.mjs's compilerMessages.
import {compilerMessages as messages, offlineNote} from '../../../shared/protocol.mjs';
import {BuildError, compile, fileTree, link} from '../../../shared/toolchain.mjs';
import {Unfetched, gzippedFetch} from './gzipped.mjs';
import {programFiles} from '../../../../tools/roads.mjs';
import {mainStatements} from '../../../../tools/statements.mjs';

const root = new URL('../../../../', import.meta.url);
const fetchFromHost = self.fetch.bind(self);
let clang = null;
const fetched = new Map();  // URL -> Promise of its bytes
const compiled = new Map();  // a unit's source, options and the texts it reads -> its compile

const post = (message, transfer = []) => self.postMessage(message, transfer);

async function load(compiler, gzipped) {
  const started = performance.now();
  try {
    const bundle = new URL(compiler, root);
    // bundle.js takes the global fetch as it finds it when it is evaluated.
    self.fetch = gzippedFetch(fetchFromHost, new URL('./', bundle).href, gzipped,
        (done, total) => post(messages.progress(done, total)));
    clang = await import(bundle.href).catch((e) => {
      throw new Unfetched(`${compiler} could not be loaded (${e.message})`);
    });
    // Its own count of the progress is of the bytes decompressed.
    await clang.runClang(null, {}, {fetchProgress: () => {}});
    post(messages.ready((performance.now() - started) / 1000));
  } catch (e) {
    post(messages.failed(null, 'load', e instanceof Unfetched ? `${e.message}; ${offlineNote}` :
      `${e.message ?? e}`));
  }
}

function fetchBytes(file) {
  const url = new URL(file, root).href;
  if (!fetched.has(url)) {
    fetched.set(url, fetchFromHost(url).then((response) => {
      if (!response.ok) throw new Unfetched(`${file}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    }, (e) => {
      throw new Unfetched(`${file} could not be fetched (${e.message}); ${offlineNote}`);
    }).then((buffer) => new Uint8Array(buffer), (e) => {
      fetched.delete(url);
      throw e;
    }));
  }
  return fetched.get(url);
}

async function build({id, manifest, files}) {
  let statements;
  let unread = null;  // why main's statements could not be read
  try {
    statements = mainStatements(files[manifest.main]);
  } catch (e) {
    // The compiler says what is wrong first, where it finds anything.
    statements = [];
    unread = e.message;
  }
  try {
    const started = performance.now();
    const texts = {...manifest.headers, ...files};
    const read = (file) => texts[file] ?? null;
    const known = Object.keys(texts);
    const changed = new Set(Object.keys(files).filter((f) => files[f] !== manifest.files[f]));
    const tree = fileTree(Object.entries(texts));
    let warnings = '';
    const anew = [];
    const units = [];
    const objects = [];
    for (const unit of manifest.units) {
      const reads = programFiles(unit.source, read, known);
      if (unit.object && !reads.some((f) => changed.has(f))) {
        units.push(unit);
        objects.push(fetchBytes(unit.object));
        continue;
      }
      const key = JSON.stringify([unit.source, unit.options, reads.map(read)]);
      if (!compiled.has(key)) {
        compiled.set(key, compile(clang.runClang, {source: unit.source, files: tree,
          options: unit.options, statements: unit.source === manifest.main ? statements : null}));
      }
      let result;
      try {
        result = await compiled.get(key);
      } catch (e) {
        compiled.delete(key);
        throw e;
      }
      warnings += result.messages;
      anew.push(unit.source);
      units.push({...unit, types: result.types, locals: result.locals});
      objects.push(result.object);
    }
    const compiledAt = performance.now();
    const bytes = await Promise.all([...objects, ...manifest.objects.map(fetchBytes)]);
    // Each input named by its kind, an object or an archive, in the order of the link.
    const kinds = [...objects.map(() => 'o'), ...manifest.objects.map((f) => f.split('.').at(-1))];
    const inputs = Object.fromEntries(bytes.map((b, i) => [`input-${i}.${kinds[i]}`, b]));
    const linked = await link(clang.runClang, inputs);
    const program = linked.program.slice();
    if (unread !== null) {
      post(messages.failed(id, 'statements', unread));
      return;
    }
    post(messages.built(id, {program, statements, units: units.map(({source, types, locals}) =>
      ({source, types, locals})), compiled: anew, messages: warnings + linked.messages,
    seconds: {compile: (compiledAt - started) / 1000,
      link: (performance.now() - compiledAt) / 1000}}), [program.buffer]);
  } catch (e) {
    if (e instanceof BuildError) post(messages.failed(id, 'compile', e.messages));
    else if (e instanceof Unfetched) post(messages.failed(id, 'compiler', e.message));
    else post(messages.failed(id, 'compiler', `${e.stack ?? e}`));
  }
}

self.onmessage = ({data}) => {
  if (data.type === 'load') load(data.compiler, data.gzipped);
  else if (data.type === 'build') build(data);
};
