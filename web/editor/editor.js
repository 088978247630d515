// The editor of a program's main, in the program's section of the page (page.js loads this
// module when the learner asks for it, and not before): the main in CodeMirror, built in the
// page by the compiler's worker (compiler.js) and run in a worker of its own (runner.js), within
// a time and an output limit, then shown with its output and roads (results.js). The edit lives
// in the URL's fragment, #edit=<program>:<the source, compressed>, which no server sees: a link
// to it opens the editor with it, and a reload loses nothing.
import * as cm from './codemirror.js';
import {element, showResult} from './results.js';
import {cp866} from './statements.mjs';
import {compileFlags} from './toolchain.mjs';
import {concat} from './wasi.mjs';

const limits = {seconds: 5, output: 1 << 20, roads: 20000};

let compiler = null;  // {worker, ready, progress, builds}
let open = null;  // the editor that is open: {section, name, view, ...}

const megabytes = (bytes) => (bytes / 1e6).toFixed(0);

// The compiler's worker, started once a visit, when the first editor opens, and again after it
// failed.
function startCompiler(url, onProgress) {
  if (compiler) {
    compiler.progress = onProgress;
    return compiler;
  }
  const worker = new Worker(new URL('compiler.js', import.meta.url), {type: 'module'});
  const state = {worker, progress: onProgress, builds: new Map(), next: 1};
  const stop = () => {
    worker.terminate();
    if (compiler === state) compiler = null;
  };
  state.ready = new Promise((resolve, reject) => {
    worker.onmessage = ({data}) => {
      if (data.type === 'progress') {
        state.progress?.(data);
      } else if (data.type === 'ready') {
        resolve(data.seconds);
      } else if (data.type === 'failed' && data.stage === 'load') {
        // The next build tries again: online again, say.
        reject(new Error(data.messages));
        stop();
      } else {
        state.builds.get(data.id)?.(data);
      }
    };
    // A worker that fails, from the start or later (out of memory), fails its builds.
    worker.onerror = (event) => {
      event.preventDefault?.();
      const message = event.message || 'the compiler\'s worker stopped';
      reject(new Error(message));
      for (const done of state.builds.values()) {
        done({type: 'failed', stage: 'compiler', messages: message});
      }
      stop();
    };
  });
  worker.postMessage({type: 'load', compiler: url});
  compiler = state;
  return state;
}

function build(manifest, source) {
  const state = compiler;
  const id = state.next++;
  return new Promise((resolve) => {
    state.builds.set(id, (data) => {
      state.builds.delete(id);
      resolve(data);
    });
    state.worker.postMessage({type: 'build', id, manifest, source});
  });
}

// Runs a program in a worker of its own, ended after limits.seconds; `onOutput(fd, bytes)` takes
// what it writes as it comes.
function run(program, statements, rules, onOutput) {
  return new Promise((resolve) => {
    const worker = new Worker(new URL('runner.js', import.meta.url), {type: 'module'});
    const timer = setTimeout(() => {
      worker.terminate();
      resolve({status: null, roads: '', failure: `it was stopped after ${limits.seconds} s, ` +
        'still running: a loop that never ends?', timedOut: true});
    }, limits.seconds * 1000);
    worker.onmessage = ({data}) => {
      if (data.type === 'output') {
        onOutput(data.fd, data.bytes);
        return;
      }
      clearTimeout(timer);
      worker.terminate();
      resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      clearTimeout(timer);
      worker.terminate();
      resolve({status: null, roads: '', failure: `it could not be run: ${event.message}`});
    };
    worker.postMessage({program, statements, limits, rules}, [program.buffer]);
  });
}

// The fragment that carries an edit, and back.
async function encode(source) {
  const stream = new Blob([source]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

async function decode(data) {
  const text = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Response(stream).text();
}

// The program and the edit that a fragment names, or null.
export async function fromFragment(hash) {
  const match = /^#edit=([a-z][a-z0-9_-]*)(?::([A-Za-z0-9_-]*))?$/.exec(hash);
  if (!match) return null;
  return {name: match[1], source: match[2] ? await decode(match[2]) : null};
}

// Clang's messages for the editor's gutter: each "file:line:column: error: ..." of `file`.
function diagnostics(messages, file, doc) {
  const found = [];
  const pattern = new RegExp(`^${file.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}:(\\d+):(\\d+): ` +
      '(error|warning|note): (.*)$', 'gm');
  for (const [, line, column, severity, message] of messages.matchAll(pattern)) {
    if (Number(line) > doc.lines) continue;
    const at = doc.line(Number(line));
    const from = Math.min(at.from + Number(column) - 1, at.to);
    found.push({from, to: Math.min(from + 1, at.to), severity: severity === 'note' ? 'info' :
      severity, message});
  }
  return found;
}

function closeEditor() {
  if (!open) return;
  open.panel.remove();
  for (const child of open.hidden) child.hidden = false;
  history.replaceState(null, '', `#${open.name}`);
  open.section.querySelector('.open-editor')?.focus();
  open = null;
}

// Opens the editor of the program `name`, in its section, with `source` or else its main.
export async function openEditor(name, source = null) {
  const section = document.getElementById(name);
  if (!section) return;
  if (open?.name === name) {
    // A link to another edit of the program that is open: that edit, run.
    const text = source ?? open.manifest.source;
    if (text !== open.view.state.doc.toString()) {
      open.view.dispatch({changes: {from: 0, to: open.view.state.doc.length, insert: text}});
      open.go();
    }
    return;
  }
  closeEditor();
  const response = await fetch(new URL(`${name}.json`, import.meta.url));
  const manifest = await response.json();
  const status = element('p', {class: 'editor-status', role: 'status'});
  const progress = element('progress', {max: '1', value: '0', hidden: ''});
  const runButton = element('button', {type: 'button', class: 'run', text: 'Build and run'});
  const shortcut = element('kbd', {text: /Mac/.test(navigator.platform) ? '⌘ Enter' :
    'Ctrl+Enter'});
  const back = element('button', {type: 'button', class: 'back', text: 'Back to the program'});
  const again = element('button', {type: 'button', class: 'reset', text: 'Start again'});
  const share = element('a', {class: 'share', href: `#edit=${name}`,
    text: 'A link to this edit'});
  const host = element('div', {class: 'code-editor'});
  const messages = element('pre', {class: 'messages', 'aria-label': 'What the compiler said',
    hidden: ''});
  const output = element('pre', {class: 'live-output', 'aria-label': 'What it wrote',
    hidden: ''});
  const result = element('div', {class: 'edit-result'});
  const command = element('details', {class: 'command'}, element('summary',
      {text: 'How the page builds it'}), element('p', {text: `With ${manifest.compilerName}, ` +
      `which runs in this page: main compiled to LLVM IR, instrumented for its roads, compiled ` +
      `and linked with the libraries, which the site built with the same compiler:`}),
  element('pre', {text: `clang++ ${[...compileFlags, ...manifest.options].join(' ')} ${
    manifest.main}\n${manifest.sources.join(' ')}`}));
  const panel = element('div', {class: 'editor', role: 'region',
    'aria-label': `Edit main of ${name}`},
  element('p', {class: 'editor-about', text: 'Change main, or add statements to it, then build ' +
    'and run it here: below the code come what it printed and the road of each statement, as ' +
    'the page shows the program\'s own, your statements marked.'}),
  element('div', {class: 'editor-bar'}, runButton, ' ', shortcut, ' ', back, ' ', again, ' ',
      share),
  status, progress, host, command, messages, output, result);
  const heading = section.querySelector('h2, h3');
  const hidden = [...section.children].filter((c) => c !== heading && !c.hidden);
  for (const child of hidden) child.hidden = true;
  heading.after(panel);

  const label = () => ['The road, measured in this page by instrumentation, on a build by ' +
    `${manifest.compilerName.replace(/ \(.*$/, '')} at -O0 (`, element('a',
    {href: '#measured-here', text: 'how it compares with gdb\'s'}), ')'];
  let fragment = null;
  const remember = async (text) => {
    fragment = `#edit=${name}${text === manifest.source ? '' : `:${await encode(text)}`}`;
    history.replaceState(null, '', fragment);
    share.href = fragment;
  };
  let saving = 0;
  const view = new cm.EditorView({
    parent: host,
    state: cm.EditorState.create({
      doc: source ?? manifest.source,
      extensions: [
        cm.lineNumbers(), cm.highlightActiveLineGutter(), cm.history(), cm.drawSelection(),
        cm.indentOnInput(), cm.bracketMatching(), cm.highlightActiveLine(), cm.lintGutter(),
        cm.syntaxHighlighting(cm.classHighlighter), cm.cpp(),
        cm.keymap.of([{key: 'Mod-Enter', run: () => {
          go();
          return true;
        }}, ...cm.defaultKeymap, ...cm.historyKeymap]),
        cm.EditorView.lineWrapping,
        cm.EditorView.contentAttributes.of({'aria-label': `The main of ${name}, to edit`}),
        cm.EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          clearTimeout(saving);
          saving = setTimeout(() => remember(view.state.doc.toString()), 300);
        }),
      ],
    }),
  });
  open = {section, name, manifest, panel, hidden, view};
  let runs = 0;

  const loading = () => startCompiler(new URL(`../${manifest.compiler}`, import.meta.url).href,
      ({done, total}) => {
        progress.hidden = false;
        progress.max = total;
        progress.value = done;
        status.textContent = `Loading the compiler: ${megabytes(done)} of ${megabytes(total)} ` +
          'MB, once for this and later visits…';
      });
  loading();
  let running = false;
  const go = async () => {
    if (running) return;
    running = true;
    runButton.disabled = true;
    panel.dataset.state = 'building';
    const text = view.state.doc.toString();
    try {
      await loading().ready;
    } catch (e) {
      status.textContent = `The compiler could not be loaded: ${e.message}`;
      panel.dataset.state = 'failed';
      panel.dataset.runs = ++runs;
      running = false;
      runButton.disabled = false;
      return;
    }
    progress.hidden = true;
    status.textContent = 'Building…';
    const built = await build(manifest, text);
    messages.textContent = built.messages ?? '';
    messages.hidden = !built.messages;
    view.dispatch(cm.setDiagnostics(view.state, diagnostics(built.messages ?? '', manifest.main,
        view.state.doc)));
    if (built.type === 'failed') {
      status.textContent = built.stage === 'compile' ?
        'It does not build: the compiler\'s messages are below, and beside their lines.' :
        `It could not be built: ${built.messages}`;
      result.replaceChildren();
      output.hidden = true;
      panel.dataset.state = 'failed';
      panel.dataset.runs = ++runs;
    } else {
      const buildSeconds = built.seconds.compile + built.seconds.link;
      const builtIn = `Built in ${buildSeconds.toFixed(1)} s`;
      status.textContent = `${builtIn}; running…`;
      panel.dataset.state = 'running';
      const out = [];
      const err = [];
      output.textContent = '';
      output.hidden = false;
      result.replaceChildren();
      const ran = await run(built.program, built.statements, manifest.rules, (fd, bytes) => {
        (fd === 1 ? out : err).push(bytes);
        // A text node for each piece: adding to textContent copies all that came before.
        output.append(cp866.decode(bytes));
      });
      output.hidden = true;
      showResult(result, {source: text, original: manifest.source, links: manifest.links, label,
        result: {...ran, out: concat(out), err: concat(err)}});
      status.textContent = `${builtIn}, run in ${ran.seconds?.toFixed(2) ?? limits.seconds} s.`;
      panel.dataset.state = 'done';
      panel.dataset.runs = ++runs;
      panel.dataset.buildSeconds = buildSeconds;
    }
    running = false;
    runButton.disabled = false;
  };
  open.go = go;
  runButton.addEventListener('click', go);
  back.addEventListener('click', closeEditor);
  again.addEventListener('click', () => {
    view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: manifest.source}});
    view.focus();
  });
  share.addEventListener('click', async (event) => {
    event.preventDefault();
    await remember(view.state.doc.toString());
    const link = new URL(fragment, location.href).href;
    try {
      await navigator.clipboard.writeText(link);
      status.textContent = 'The link to this edit is copied; it carries the edit itself.';
    } catch {
      status.textContent = `The link to this edit: ${link}`;
    }
  });
  await remember(view.state.doc.toString());
  panel.scrollIntoView({block: 'start'});
  go();
}
