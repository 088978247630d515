'use strict';
// Runs each program of the page that prints (the sections of class "runs": the two programs and
// the examples that print) in a web worker of its own (run.js) and shows what it wrote:
// standard output decoded from code page 866, line by line, each line under the step of main
// whose caption precedes it (the steps come from the source, at build time), or all together
// for a program that prints no caption; the exit status;
// standard error, if any; and, in a closed section, the raw bytes. Each offers to edit its main
// and run it here (editor/).
const cp866 = new TextDecoder('ibm866');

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

function show(section, {status, failure, out, err}) {
  const lines = cp866.decode(out).split('\n');
  const ended = lines[lines.length - 1] === '';
  if (ended) lines.pop();

  const steps = [...section.querySelectorAll('.step[data-caption]')];
  const printed = steps.map(() => []);
  // A program that prints no caption has its lines shown whole.
  const whole = section.querySelector('.out.whole');
  if (whole) whole.textContent = lines.join('\n');
  const stray = [];
  let at = -1;
  for (const line of whole ? [] : lines) {
    if (at + 1 < steps.length && line === steps[at + 1].dataset.caption) at += 1;
    (at >= 0 ? printed[at] : stray).push(line);
  }
  steps.forEach((step, i) => {
    const pre = step.querySelector('.out');
    const [caption, ...values] = printed[i];
    pre.replaceChildren();
    pre.classList.toggle('missing', caption === undefined);
    if (caption === undefined) return;
    const line = document.createElement('span');
    line.className = 'caption';
    line.textContent = caption;
    pre.append(line, values.map((value) => `\n${value}`).join(''));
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
  if (printed.some((p) => p.length === 0)) notes.push('captions not printed');
  if (!ended && lines.length) notes.push('no newline at the end');
  const outcome = failure ? `Failed: ${failure}` : `Exit status ${status}`;
  section.querySelector('.status').textContent =
      `${outcome}; ${out.length} bytes on standard output` +
      (err.length ? `, ${err.length} on standard error` : '') +
      (notes.length ? ` (${notes.join('; ')})` : '') + '.';
  section.dataset.state = 'done';
}

function run(section) {
  const again = section.querySelector('.again');
  again.disabled = true;
  section.dataset.state = 'running';
  section.querySelector('.status').textContent = 'Running…';
  let worker;
  try {
    worker = new Worker('run.js');
  } catch (error) {
    // As in a page opened from a file, where browsers may start no worker.
    section.dataset.state = 'not-run';
    section.querySelector('.status').textContent = location.protocol === 'file:' ?
      'Not run: opened from a file, the page cannot start the programs. Serve its folder, as ' +
      'README.txt beside index.html says.' : `Not run: ${error.message}`;
    return;
  }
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

for (const section of document.querySelectorAll('.runs')) {
  section.querySelector('.again').addEventListener('click', () => run(section));
  run(section);
}

// The editor of a program's main (editor/editor.js), loaded only when asked for: by its button,
// or by a link to an edit, #edit=<program>:...
function openEditor(name, source = null) {
  import('./editor/editor.js').then((editor) => editor.openEditor(name, source), (error) => {
    const control = document.querySelector(`.edit[data-edit="${name}"] .download`);
    if (control) {
      control.textContent = `The editor could not be loaded (${error.message}). A page opened ` +
        'from a file runs nothing; serve its folder, as its README.txt says.';
    }
  });
}

function openFromFragment() {
  const hash = location.hash;
  if (!hash.startsWith('#edit=')) return;
  import('./editor/editor.js').then(async (editor) => {
    const edit = await editor.fromFragment(hash);
    if (edit) editor.openEditor(edit.name, edit.source);
  }, () => openEditor(/^#edit=([\w-]+)/.exec(hash)?.[1] ?? ''));
}

for (const control of document.querySelectorAll('.edit[data-edit]')) {
  control.querySelector('.open-editor').addEventListener('click', () =>
    openEditor(control.dataset.edit));
}
openFromFragment();
window.addEventListener('hashchange', openFromFragment);

if ('serviceWorker' in navigator) navigator.serviceWorker.register('offline.js').catch(() => {});
