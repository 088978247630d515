// The editor of a program, in the program's section of the page (page.js loads this module when
// the learner asks for it, and not before): the program's own files (its main, its headers and
// the sources that define what they declare) in CodeMirror, a tab each, built in the page by the
// compiler's worker, only the sources that an edit changed compiled anew, and run in a worker of
// its own, within a time and an output limit, then shown with its output and roads (result.mjs).
// The edit lives in the URL's fragment (fragment.mjs): a link to it opens the editor with it,
// and a reload loses nothing.
import * as cm from '../../../editor/codemirror.js';
import {cp866} from '../../../tools/statements.mjs';
import {offlineNote} from '../../shared/protocol.mjs';
import {h, toDom} from '../../shared/render.mjs';
import {compileFlags} from '../../shared/toolchain.mjs';
import {Compiler} from '../workers/compiler/client.mjs';
import {Runner} from '../workers/runner/client.mjs';
import {diagnosticsOf} from './diagnostics.mjs';
import {editFragment, readFragment} from './fragment.mjs';
import {resultView} from './result.mjs';

const limits = {seconds: 5, output: 1 << 20, roads: 20000};

let compiler = null;  // the Compiler, once a visit, and again after it failed to load
let open = null;  // the Editor that is open

const megabytes = (bytes) => (bytes / 1e6).toFixed(0);

// The panel of one program's editor, in place of its section's steps.
class Editor {
  constructor(section, manifest, texts) {
    this.section = section;
    this.manifest = manifest;
    this.name = manifest.name;
    this.runner = new Runner(limits);
    this.runs = 0;
    this.running = false;
    this.generation = 0;
    this.states = new Map();  // a file -> its EditorState
    this.diagnostics = new Map();  // a file -> its compiler's messages
    this.current = manifest.main;
    this.makePanel();
    for (const [file, text] of Object.entries(texts)) {
      this.states.set(file, this.stateOf(file, text));
    }
    this.view = null;
  }

  // Shows the panel after `heading`, and the code in it: the code editor measures its lines
  // once it is in the page.
  mount(heading, section) {
    if (heading) heading.after(this.panel);
    else section.prepend(this.panel);
    this.view = new cm.EditorView({parent: this.host, state: this.states.get(this.current)});
    this.showTabs();
    this.view.focus();
  }

  makePanel() {
    const {manifest} = this;
    this.status = toDom(h('p', {class: 'editor-status', role: 'status'}));
    this.progress = toDom(h('progress', {max: '1', value: '0', hidden: true}));
    this.runButton = toDom(h('button', {type: 'button', class: 'run'}, 'Build and run'));
    this.back = toDom(h('button', {type: 'button', class: 'back'}, 'Back to the program'));
    this.again = toDom(h('button', {type: 'button', class: 'reset'}, 'Start again'));
    this.share = toDom(h('a', {class: 'share', href: `#edit=${this.name}`},
        'A link to this edit'));
    this.tabs = toDom(h('div', {class: 'editor-tabs', role: 'tablist',
      'aria-label': `The files of ${this.name}`}));
    this.host = toDom(h('div', {class: 'code-editor', role: 'tabpanel'}));
    this.messages = toDom(h('pre', {class: 'messages', role: 'group',
      'aria-label': 'What the compiler said',
      hidden: true}));
    this.output = toDom(h('pre', {class: 'live-output', role: 'group',
      'aria-label': 'What it wrote',
      hidden: true}));
    this.result = toDom(h('div', {class: 'edit-result', id: `${this.name}-result`,
      tabindex: '-1', role: 'region', 'aria-label': `The run of ${this.name}`}));
    this.toResult = toDom(h('a', {class: 'to-result', href: `#${this.name}-result`},
        'To the result'));
    const command = h('details', {class: 'command'}, h('summary', {}, 'How the page builds it'),
        h('p', {}, `With ${manifest.compilerName}, which runs in this page: each source compiled ` +
          'to LLVM IR, instrumented for its roads, compiled and linked; the site built each ' +
          'with the same compiler, and the page compiles again only those that an edit changed, ' +
          'or whose headers it changed:'),
        h('pre', {}, manifest.units.map((u) =>
          `clang++ ${[...compileFlags, ...u.options].join(' ')} ${u.source}`).join('\n')));
    this.panel = toDom(h('div', {class: 'editor', role: 'region',
      'aria-label': `Edit ${this.name}`},
    h('p', {class: 'editor-about'}, 'Change its files, or add to them, then build and run it ' +
      'here: below the code come what it printed and the road of each statement, as the page ' +
      'shows the program\'s own, your statements marked.')));
    const bar = toDom(h('div', {class: 'editor-bar'}));
    bar.append(this.runButton, ' ', toDom(h('kbd', {},
        /Mac/.test(navigator.platform) ? '⌘ Enter' : 'Ctrl+Enter')), ' ', this.back, ' ',
    this.again, ' ', this.share, ' ', this.toResult);
    this.panel.append(bar, this.status, this.progress, this.tabs, this.host, toDom(command),
        this.messages, this.output, this.result);
    this.runButton.addEventListener('click', () => this.go());
    this.back.addEventListener('click', () => closeEditor());
    this.again.addEventListener('click', () => this.startAgain());
    this.share.addEventListener('click', (event) => this.copyLink(event));
    // The result is reached without leaving the edit's fragment, which the link would replace.
    this.toResult.addEventListener('click', (event) => {
      event.preventDefault();
      this.result.focus();
    });
  }

  // An editor's state for `file`, holding `text`.
  stateOf(file, text) {
    let saving = 0;
    return cm.EditorState.create({
      doc: text,
      extensions: [
        cm.lineNumbers(), cm.highlightActiveLineGutter(), cm.history(), cm.drawSelection(),
        cm.indentOnInput(), cm.bracketMatching(), cm.highlightActiveLine(), cm.lintGutter(),
        cm.syntaxHighlighting(cm.classHighlighter), cm.cpp(),
        cm.keymap.of([{key: 'Mod-Enter', run: () => {
          this.go();
          return true;
        }}, ...cm.defaultKeymap, ...cm.historyKeymap]),
        cm.EditorView.lineWrapping,
        cm.EditorView.contentAttributes.of({'aria-label': `${file} of ${this.name}, to edit`}),
        cm.EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          this.states.set(this.current, update.state);
          clearTimeout(saving);
          saving = setTimeout(() => this.remember(), 300);
          this.showTabs();
        }),
      ],
    });
  }

  // The files as they are now, by path.
  texts() {
    this.states.set(this.current, this.view.state);
    return Object.fromEntries([...this.states].map(([f, s]) => [f, s.doc.toString()]));
  }

  changed() {
    return Object.fromEntries(Object.entries(this.texts())
        .filter(([file, text]) => text !== this.manifest.files[file]));
  }

  // The tabs of the files, the one shown selected, each changed or failed one marked.
  showTabs() {
    const changed = this.changed();
    this.tabs.replaceChildren(...[...this.states.keys()].map((file) => {
      const failed = this.diagnostics.get(file)?.some((d) => d.severity === 'error');
      const tab = toDom(h('button', {type: 'button', role: 'tab', class: ['tab',
        file in changed ? 'changed' : '', failed ? 'failed' : ''].filter(Boolean).join(' '),
      'aria-selected': String(file === this.current), 'data-file': file},
      file.split('/').at(-1), file in changed ? h('span', {class: 'mark',
        'aria-label': ' (changed)'}, ' •') : null));
      tab.addEventListener('click', () => this.showFile(file));
      return tab;
    }));
  }

  showFile(file) {
    if (file === this.current) return;
    this.states.set(this.current, this.view.state);
    this.current = file;
    this.view.setState(this.states.get(file));
    this.showTabs();
  }

  // Puts `texts` into the files, those left out as the program has them.
  setTexts(texts) {
    for (const file of this.states.keys()) {
      const text = texts[file] ?? this.manifest.files[file];
      const state = this.states.get(file);
      if (state.doc.toString() === text) continue;
      const next = state.update({changes: {from: 0, to: state.doc.length, insert: text}}).state;
      this.states.set(file, next);
      if (file === this.current) this.view.setState(next);
    }
    this.showTabs();
  }

  startAgain() {
    this.cancel();
    this.setTexts(this.manifest.files);
    this.remember();
    this.view.focus();
  }

  async remember() {
    this.fragment = await editFragment(this.name, this.changed());
    history.replaceState(null, '', this.fragment);
    this.share.href = this.fragment;
  }

  async copyLink(event) {
    event.preventDefault();
    await this.remember();
    const link = new URL(this.fragment, location.href).href;
    try {
      await navigator.clipboard.writeText(link);
      this.status.textContent = 'The link to this edit is copied; it carries the edit itself.';
    } catch {
      this.status.textContent = `The link to this edit: ${link}`;
    }
  }

  // The compiler's messages, under the code and beside their lines in each file's tab.
  showMessages(messages) {
    this.messages.textContent = messages;
    this.messages.hidden = !messages;
    const found = diagnosticsOf(messages, [...this.states.keys()]);
    for (const file of this.states.keys()) {
      const mine = found.filter((d) => d.file === file);
      this.diagnostics.set(file, mine);
      const state = file === this.current ? this.view.state : this.states.get(file);
      const doc = state.doc;
      const marks = mine.filter((d) => d.line <= doc.lines).map((d) => {
        const line = doc.line(d.line);
        const from = Math.min(line.from + d.column - 1, line.to);
        return {from, to: Math.min(from + 1, line.to), severity: d.severity, message: d.message};
      });
      const marking = cm.setDiagnostics(state, marks);
      if (file === this.current) this.view.dispatch(marking);
      else this.states.set(file, state.update(marking).state);
    }
    // The first file with an error is shown, at its tab, scrolled to the error's line.
    const failed = found.find((d) => d.severity === 'error');
    if (failed) {
      this.showFile(failed.file);
      const {doc} = this.view.state;
      this.view.dispatch({effects: cm.EditorView.scrollIntoView(
          doc.line(Math.min(failed.line, doc.lines)).from, {y: 'center'})});
    }
    this.showTabs();
  }

  finish(state) {
    this.panel.dataset.state = state;
    this.panel.dataset.runs = ++this.runs;
    this.running = false;
    this.runButton.disabled = false;
  }

  // Builds and runs the files as they are. A build or run that is no longer the latest (the
  // files were put back, or the editor closed, meanwhile) shows nothing.
  async go() {
    if (this.running) {
      this.status.textContent = `${this.status.textContent.replace(/ It is still .*$/, '')} It ` +
        'is still at the last build and run: press again once it has ended.';
      return;
    }
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    this.running = true;
    this.runButton.disabled = true;
    this.panel.dataset.state = 'building';
    try {
      await loadCompiler(this).ready;
    } catch (e) {
      if (!current()) return;
      this.status.textContent = `The compiler could not be loaded: ${e.message}`;
      this.finish('failed');
      return;
    }
    if (!current()) return;
    this.progress.hidden = true;
    this.status.textContent = 'Building…';
    const texts = this.texts();
    const built = await compiler.build(this.manifest, texts);
    if (!current()) return;
    this.showMessages(built.messages ?? '');
    if (built.type === 'failed') {
      this.status.textContent = built.stage === 'compile' ?
        'It does not build: the compiler\'s messages are below, and beside their lines.' :
        `It could not be built: ${built.messages}`;
      this.result.replaceChildren();
      this.output.hidden = true;
      this.finish('failed');
      this.report({built: false, messages: built.messages ?? '', status: null, roads: []});
      return;
    }
    await this.run(built, texts, current);
  }

  async run(built, texts, current) {
    const buildSeconds = built.seconds.compile + built.seconds.link;
    const builtIn = `Built in ${buildSeconds.toFixed(1)} s`;
    this.status.textContent = `${builtIn}; running…`;
    this.panel.dataset.state = 'running';
    this.output.textContent = '';
    this.output.hidden = false;
    this.result.replaceChildren();
    let shownBytes = 0;
    const {manifest} = this;
    const result = await this.runner.run({program: built.program, main: manifest.main,
      files: {...manifest.headers, ...texts}, units: built.units,
      statements: built.statements}, (fd, bytes) => {
      // A text node for each piece: adding to textContent copies all that came before. What it
      // wrote as it runs shows its last 64 KB, which the page lays out again as each comes.
      this.output.append(cp866.decode(bytes));
      shownBytes += bytes.length;
      while (shownBytes > 1 << 16 && this.output.firstChild !== this.output.lastChild) {
        shownBytes -= this.output.firstChild.length;
        this.output.firstChild.remove();
      }
    });
    if (!current()) return;
    this.output.hidden = true;
    const {cppParser} = cm;
    const label = ['The road, measured in this page by instrumentation, on a build by ' +
      `${manifest.compilerName.replace(/ \(.*$/, '')} at `, h('code', {class: 'option'}, '-O0'),
    ' (', h('a', {href: 'index.html#measured-here'}, 'how it compares with gdb\'s'), ')'];
    this.result.replaceChildren(...resultView({result, source: texts[manifest.main],
      original: manifest.files[manifest.main], label, links: manifest.links,
      parser: cppParser}).map((node) => toDom(node)));
    const outcome = result.failure ? `it failed: ${result.failure.replace(/^it /, '')}` :
      `exit status ${result.status}`;
    this.status.textContent = `${builtIn}, run in ${result.seconds?.toFixed(2) ??
      limits.seconds} s: ${outcome}.`;
    this.panel.dataset.buildSeconds = buildSeconds;
    this.panel.dataset.runSeconds = result.seconds ?? limits.seconds;
    this.panel.dataset.compiled = built.compiled.join(' ');
    this.finish('done');
    this.report({built: true, messages: built.messages ?? '', status: result.status,
      roads: result.roads, allocations: result.allocations});
    if (!this.onResult) this.result.scrollIntoView({block: 'start'});
  }

  // What a run gave, for an exercise's checks (web/shared/checks.mjs's evaluate).
  report(run) {
    this.onResult?.(run);
  }

  // What is building or running is left: the files were put back, or the editor closes.
  cancel() {
    this.generation += 1;
    this.runner.stop();
    this.output.hidden = true;
    this.result.replaceChildren();
    if (this.running) {
      this.status.textContent = 'The build and run in progress was left.';
      this.finish('cancelled');
    }
  }
}

// The compiler, loaded once a visit; its progress shown in `editor`'s panel.
function loadCompiler(editor) {
  if (!compiler || compiler.failed) {
    compiler = new Compiler(editor.manifest.compiler, editor.manifest.gzipped);
  }
  compiler.onProgress = ({done, total}) => {
    editor.progress.hidden = false;
    editor.progress.max = total;
    editor.progress.value = done;
    editor.status.textContent = `Loading the compiler: ${megabytes(done)} of ` +
      `${megabytes(total)} MB, once for this and later visits…`;
  };
  return compiler;
}

function closeEditor() {
  if (!open) return;
  open.cancel();
  open.panel.remove();
  for (const child of open.hidden) child.hidden = false;
  history.replaceState(null, '', `#${open.name}`);
  open.section.querySelector('.open-editor')?.focus();
  open = null;
}

// The manifest of the program `name`.
async function readManifest(name) {
  const file = `editor/${name}.json`;
  let response;
  try {
    response = await fetch(new URL(`../../../${file}`, import.meta.url));
  } catch (e) {
    throw new Error(`${file} could not be fetched (${e.message}); ${offlineNote}`);
  }
  if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
  return response.json();
}

// The texts of a program's files that an edit gives: {files} changed, or {main} alone.
const editedTexts = (manifest, edit) => ({...manifest.files, ...(edit?.files ?? {}),
  ...(edit?.main ? {[manifest.main]: edit.main} : {})});

// What the fragment `hash` carries, for page.js.
export const fromFragment = readFragment;

// Opens the editor of the program `name`, in its section, with `edit` (fromFragment's) or else
// the program as it is; or, for an exercise, in `container`, each run's result handed to
// `onResult` (Editor.report says what it is).
export async function openEditor(name, edit = null, {container = null, onResult = null} = {}) {
  const section = container ?? document.getElementById(name);
  if (!section) return;
  if (open?.name === name && open.section === section) {
    open.onResult = onResult;
    // A link to another edit of the program that is open: that edit, run.
    const texts = editedTexts(open.manifest, edit);
    if (JSON.stringify(texts) !== JSON.stringify(open.texts())) {
      open.setTexts(texts);
      open.go();
    }
    return;
  }
  closeEditor();
  const manifest = await readManifest(name).catch((e) => {
    const control = section.querySelector('.edit .download');
    if (control) control.textContent = `The editor of ${name} could not be opened: ${e.message}.`;
    return null;
  });
  if (!manifest) return;
  const editor = new Editor(section, manifest, editedTexts(manifest, edit));
  editor.onResult = onResult;
  const heading = container ? null : section.querySelector('h2, h3');
  editor.hidden = [...section.children].filter((c) => c !== heading && !c.hidden);
  for (const child of editor.hidden) child.hidden = true;
  editor.mount(heading, section);
  open = editor;
  loadCompiler(editor);
  await editor.remember();
  editor.panel.scrollIntoView({block: 'start'});
  editor.go();
}
