// The compiler's worker (a module worker of editor.js): loads @yowasp/clang once, with the
// progress of its download, then builds each main it is sent into a program, as toolchain.mjs
// says, linked with the objects of its program's libraries, which the site build made.
//   {type: 'load', compiler}            the URL of the compiler's bundle.js
//     -> {type: 'progress', done, total}..., then {type: 'ready', seconds} or {type: 'failed'}
//   {type: 'build', id, manifest, source}  a program's manifest (editor/<name>.json), the main
//     -> {type: 'built', id, program, statements, messages, seconds}, the program's bytes
//        and main's statements, or {type: 'failed', id, messages, stage}
import {mainStatements} from './statements.mjs';
import {BuildError, compile, fileTree, link} from './toolchain.mjs';

let clang = null;
const objects = new Map();  // URL -> Promise of its bytes

const post = (message, transfer = []) => self.postMessage(message, transfer);

async function load(compiler) {
  const started = performance.now();
  try {
    clang = await import(compiler);
    await clang.runClang(null, {}, {
      fetchProgress: ({totalLength, doneLength}) =>
        post({type: 'progress', done: doneLength, total: totalLength}),
    });
    post({type: 'ready', seconds: (performance.now() - started) / 1000});
  } catch (e) {
    post({type: 'failed', stage: 'load', messages: `${e.message ?? e}`});
  }
}

function object(url) {
  if (!objects.has(url)) {
    objects.set(url, fetch(url).then((response) => {
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    }).then((buffer) => new Uint8Array(buffer)));
  }
  return objects.get(url);
}

async function build({id, manifest, source}) {
  let statements;
  let unread = null;  // why main's statements could not be read
  try {
    statements = mainStatements(source);
  } catch (e) {
    // The compiler says what is wrong first, where it finds anything.
    statements = [];
    unread = e.message;
  }
  try {
    const started = performance.now();
    const linked = Promise.all(manifest.objects.map((o) => object(new URL(`../${o}`,
        import.meta.url).href)));
    const compiled = await compile(clang.runClang, {source: manifest.main,
      // The headers that main may include, and main.
      files: fileTree([...Object.entries(manifest.headers), [manifest.main, source]]),
      options: manifest.options, statements});
    const compiledAt = performance.now();
    const libraries = await linked;
    const inputs = {'main.o': compiled.object};
    manifest.objects.forEach((o, i) => {
      inputs[o.split('/').at(-1)] = libraries[i];
    });
    const linkedProgram = await link(clang.runClang, inputs);
    const program = linkedProgram.program.slice();
    if (unread !== null) {
      post({type: 'failed', id, stage: 'statements', messages: unread});
      return;
    }
    post({type: 'built', id, program, statements,
      messages: compiled.messages + linkedProgram.messages,
      seconds: {compile: (compiledAt - started) / 1000,
        link: (performance.now() - compiledAt) / 1000}}, [program.buffer]);
  } catch (e) {
    if (e instanceof BuildError) post({type: 'failed', id, stage: 'compile', messages: e.messages});
    else post({type: 'failed', id, stage: 'compiler', messages: `${e.stack ?? e}`});
  }
}

self.onmessage = ({data}) => {
  if (data.type === 'load') load(data.compiler);
  else if (data.type === 'build') build(data);
};
