// The tour's pages (lesson-<slug>.html and tour.html): where the learner is and the exercises
// they solved, kept in this browser (localStorage); each lesson's program opened in the editor
// beside its text where the compiler is kept already; and each exercise tried in that editor, its
// files as the exercise starts them or as a solution has them, every run checked by what it ran
// (web/shared/checks.mjs), the checks' findings shown under the exercise; and a lesson's contents
// opened at that lesson.
import {describe, evaluate} from '../shared/checks.mjs';
import {h, inline, toDom} from '../shared/render.mjs';

const key = 'opdemo-tour';

function progress() {
  try {
    return {last: null, solved: {}, ...JSON.parse(localStorage.getItem(key) ?? '{}')};
  } catch {
    return {last: null, solved: {}};
  }
}

function keep(change) {
  try {
    const kept = progress();
    localStorage.setItem(key, JSON.stringify({...kept, ...change(kept)}));
  } catch {
    // A browser that keeps nothing: the tour works, and forgets.
  }
}

// The exercises solved, marked in a list of the lessons.
function markSolved(root) {
  const {solved} = progress();
  for (const item of root.querySelectorAll('[data-exercise]')) {
    item.classList.toggle('solved', Boolean(solved[item.dataset.exercise]));
  }
}

// What the checks found, under the exercise: each check, those that fail first with what they
// saw; all passed keeps it solved.
function showChecks(exercise, results) {
  const passed = results.every((r) => r.passed);
  exercise.dataset.failed = JSON.stringify(results.flatMap((r, i) => (r.passed ? [] : [i])));
  const failing = results.filter((r) => !r.passed);
  exercise.querySelector('.checks').replaceChildren(toDom(h('div', {},
      h('p', {class: passed ? 'all-passed' : 'some-failed'}, passed ?
        'Every check passes: solved.' : `${failing.length} of ${results.length} checks fail:`),
      h('ul', {class: 'check-list'}, [...failing, ...results.filter((r) => r.passed)].map((r) =>
        h('li', {class: r.passed ? 'passed' : 'failed'},
            h('span', {class: 'visually-hidden'}, r.passed ? 'Passes: ' : 'Fails: '),
            inline(r.passed ? describe(r.check) : r.says)))))));
  if (passed) {
    keep((p) => ({solved: {...p.solved, [exercise.dataset.exercise]: true}}));
    markSolved(document);
  }
  showChecksInEditor(exercise);
}

// On a phone the editor is below the lesson's text, a long way from the exercise: its checks
// stand in the editor too, under its status line, with a link back to the exercise. The style
// shows them only where the editor is not beside the text.
function showChecksInEditor(exercise) {
  const status = document.querySelector('.editor .editor-status');
  if (!status) return;
  const copy = exercise.querySelector('.checks').cloneNode(true);
  copy.className = 'editor-checks';
  copy.removeAttribute('role');
  copy.removeAttribute('aria-label');
  copy.prepend(toDom(h('p', {}, h('a', {href: `#${exercise.id}`},
      exercise.querySelector('h2').textContent))));
  status.parentElement.querySelector('.editor-checks')?.remove();
  status.after(copy);
}

async function tryExercise(exercise, data, files) {
  delete exercise.dataset.failed;
  exercise.querySelector('.checks').textContent = 'Building and running it…';
  const {openEditor} = await import('./editor/editor.js');
  await openEditor(data.program, {files}, {onResult: (run) => showChecks(exercise,
    evaluate(data.checks, run))});
}

// Whether the compiler is kept already, so that opening the editor costs no download.
async function compilerKept() {
  try {
    return (await caches.keys()).some((name) => name.startsWith('opdemo-clang-'));
  } catch {
    return false;
  }
}

// The contents in a lesson's bar, which scroll where the tour is longer than they may be tall,
// open at the lesson shown, under their summary, so that the one after it is a tap away; at the
// last lesson they open at the first. They open in the click itself, not in a task after it, so
// that the lessons are where they will be as soon as the click is done.
function openAtThisLesson(contents) {
  const current = contents?.querySelector('.tour-list > [aria-current="page"]');
  if (!current) return;
  const summary = contents.querySelector('summary');
  summary.addEventListener('click', (event) => {
    event.preventDefault();
    contents.open = !contents.open;
    if (!contents.open) return;
    contents.scrollTop = current.nextElementSibling ? contents.scrollTop +
      current.getBoundingClientRect().top - summary.getBoundingClientRect().bottom : 0;
  });
}

// A link to a place in the lesson (an exercise, from the contents) lands below the bar, which
// wraps into more lines the narrower the screen: the style's scroll margin is the bar's height,
// measured while the contents are closed, and such a link closes them.
function landBelowBar(bar, contents) {
  if (!bar) return;
  const measure = () => {
    if (!contents?.open) {
      document.documentElement.style.setProperty('--tour-bar', `${bar.offsetHeight}px`);
    }
  };
  new ResizeObserver(measure).observe(bar);
  contents?.addEventListener('click', (event) => {
    const link = event.target.closest('a[href]');
    if (link && new URL(link.href).pathname === location.pathname) contents.open = false;
  });
}

export async function start() {
  const lesson = document.body.dataset.lesson;
  openAtThisLesson(document.querySelector('.tour-contents'));
  landBelowBar(document.querySelector('.tour-bar'), document.querySelector('.tour-contents'));
  if (lesson) keep(() => ({last: {page: location.pathname.split('/').pop(),
    title: document.title.replace(/: a tour .*$/, '')}}));
  markSolved(document);
  const resume = document.querySelector('.tour-resume');
  const {last} = progress();
  if (resume && last) {
    resume.replaceChildren(toDom(h('span', {}, 'Where you were: ', h('a', {href: last.page},
        last.title), '.')));
    resume.hidden = false;
  }
  for (const exercise of document.querySelectorAll('.exercise')) {
    const data = JSON.parse(exercise.querySelector('.exercise-data').textContent);
    exercise.querySelector('.try').addEventListener('click', () =>
      tryExercise(exercise, data, data.start));
    exercise.querySelector('.solve').addEventListener('click', () =>
      tryExercise(exercise, data, data.solution));
    exercise.querySelector('.exercise-bar').hidden = false;
  }
  document.body.dataset.tour = 'ready';
  if (lesson && !location.hash.startsWith('#edit=') && await compilerKept()) {
    const {openEditor} = await import('./editor/editor.js');
    openEditor(document.body.dataset.program);
  }
}
