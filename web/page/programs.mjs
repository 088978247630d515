// The programs of index.html (the sections of class "runs": the two programs and the examples
// that print), each run in a web worker of its own (run.js, at the site's top) and shown as it
// wrote: standard output decoded from code page 866, line by line, each line under the step of
// main whose caption precedes it (the steps come from the source, at build time), or all together
// for a program that prints no caption; the exit status; standard error, if any; and, in a
// closed section, the raw bytes. Each offers to edit it and run it here (editor/editor.js),
// loaded only when asked for.
import {cp866} from '../../tools/statements.mjs';
import {linesOfSteps, printed, statusSentence, toDom} from '../shared/render.mjs';

const hex = (n, width) => n.toString(16).padStart(width, '0');

// One row per line of output: the offset of its first byte, then its bytes.
function hexDump(bytes) {
  const rows = [];
  for (let start = 0; start < bytes.length;) {
    let end = bytes.indexOf(10, start) + 1;
    if (end === 0) end = bytes.length;
    const pairs = Array.from(bytes.subarray(start, end), (b) => hex(b, 2));
    rows.push(`${hex(start, 4)}  ${pairs.join(' ')}`);
    start = end;
  }
  return rows.join('\n');
}

function show(section, result) {
  const {out, err} = result;
  const lines = cp866.decode(out).split('\n');
  const ended = lines.at(-1) === '';
  if (ended) lines.pop();

  const items = [...section.querySelectorAll('.step[data-caption]')];
  // A program that prints no caption has its lines shown whole.
  const whole = section.querySelector('.out.whole');
  if (whole) whole.textContent = lines.join('\n');
  const {printed: byStep, stray} = linesOfSteps(items.map((item) => ({caption:
    item.dataset.caption})), whole ? [] : lines);
  items.forEach((item, i) => {
    const number = Number(item.id.split('-').at(-1));
    item.querySelector('.out').replaceWith(toDom(printed(number, byStep[i])));
  });
  const strayPre = section.querySelector('.stray');
  strayPre.textContent = stray.join('\n');
  strayPre.hidden = stray.length === 0;

  const errPre = section.querySelector('.stderr');
  errPre.textContent = cp866.decode(err);
  errPre.hidden = err.length === 0;
  section.querySelector('.hex').textContent = hexDump(out);

  const notes = [];
  if (stray.length) notes.push('lines before the first caption');
  if (byStep.some((p) => p.length === 0)) notes.push('captions not printed');
  if (!ended && lines.length) notes.push('no newline at the end');
  section.querySelector('.status').textContent = statusSentence(result, notes);
  section.dataset.state = 'done';
}

function run(section) {
  const again = section.querySelector('.again');
  again.disabled = true;
  section.dataset.state = 'running';
  section.querySelector('.status').textContent = 'Running…';
  const worker = new Worker('run.js');
  const finish = (result) => {
    worker.terminate();
    show(section, result);
    again.disabled = false;
  };
  worker.onmessage = ({data}) => finish(data);
  worker.onerror = (event) => {
    event.preventDefault();
    finish({status: null, failure: event.message, out: new Uint8Array(), err: new Uint8Array()});
  };
  worker.postMessage(section.dataset.program);
}

// The editor of a program, loaded when its button is pressed or a link to an edit is opened,
// #edit=<program>:...
function openEditor(name, edit = null) {
  import('./editor/editor.js').then((editor) => editor.openEditor(name, edit), (error) => {
    const control = document.querySelector(`.edit[data-edit="${name}"] .download`);
    if (control) control.textContent = `The editor could not be loaded (${error.message}).`;
  });
}

// Why a link to an edit opens nothing, said at the top of the page; null takes it away.
function linkProblem(text) {
  let note = document.querySelector('.link-problem');
  if (text === null) {
    note?.remove();
    return;
  }
  if (!note) {
    note = document.createElement('p');
    note.className = 'link-problem';
    note.setAttribute('role', 'alert');
    document.querySelector('header').after(note);
  }
  note.textContent = text;
}

function openFromFragment() {
  const hash = location.hash;
  if (!hash.startsWith('#edit=')) return;
  import('./editor/editor.js').then(async (editor) => {
    let edit;
    try {
      edit = await editor.fromFragment(hash);
    } catch {
      edit = undefined;
    }
    if (!edit) {
      linkProblem('This link to an edit opens nothing: what it carries is cut short or ' +
        'garbled. A link that the page made and copied whole opens its edit.');
    } else if (!document.querySelector(`.edit[data-edit="${edit.name}"]`)) {
      linkProblem(`This link to an edit opens nothing: this page has no program or example ` +
        `named ${edit.name}.`);
    } else {
      linkProblem(null);
      editor.openEditor(edit.name, edit);
    }
  }, () => openEditor(/^#edit=([\w-]+)/.exec(hash)?.[1] ?? ''));
}

export function start() {
  for (const section of document.querySelectorAll('.runs')) {
    section.querySelector('.again').addEventListener('click', () => run(section));
    run(section);
  }
  for (const control of document.querySelectorAll('.edit[data-edit]')) {
    control.querySelector('.open-editor').addEventListener('click', () =>
      openEditor(control.dataset.edit));
  }
  openFromFragment();
  window.addEventListener('hashchange', openFromFragment);
}
