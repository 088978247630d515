// The tour in headless Chromium, for page-test.mjs, which shares its browser and its server, and
// runs these checks after the editor's, once the compiler is loaded and kept:
// - each lesson's page opens with its program's section, its steps and golden roads as on
//   index.html, the lessons before and after it linked, every lesson a click of its contents
//   away, nothing scrolling sideways; its text's height at a phone's width is measured, and may
//   be about three screens; its contents' link to its exercise lands below the bar;
// - each exercise's start fails the checks it marks "fails", with what each says, and its
//   solution passes every check, in the page; and the checks of roads pass on the solution's
//   roads under gdb too, built natively (native-roads.mjs), so that no check stands on the page's
//   tracer alone; a solution that the compiler must refuse ({"builds": false}) is refused by the
//   native compiler too; at a phone's width, where the editor is below the text, its checks
//   stand in the editor too, with a link back to the exercise;
// - the exercises solved are marked in the contents, on the lesson's page and on tour.html,
//   which also leads back to the lesson last opened; axe-core finds nothing on a lesson with its
//   editor open; and opening a lesson with the compiler kept shows its program's first output
//   after a time that is measured.
// From the end of each lesson, at a phone's width, the next is two taps away (the contents in
// the bar at the top, then its link), which it counts. It leaves screenshots of a lesson, an
// exercise failing and passing (and failing, on a phone, in the editor), and the contents (a
// lesson's, open, and tour.html), at a phone's width and a desktop's.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {parseRoadLine} from '../../../tools/roads.mjs';
import {readRoads} from '../../../tools/statements.mjs';
import {evaluate, ofStatement} from '../../shared/checks.mjs';
import {nativeRoads} from './native-roads.mjs';
import {checkSteps} from './section-checks.mjs';
import {checkAccessibility, checkWidth} from './site-checks.mjs';

// A lesson's text at 390 px: about three screens of 844 px, at most a tenth more.
const longestText = Math.round(3 * 844 * 1.1);

const frames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() =>
  requestAnimationFrame(done))));

// Tries an exercise's start or its solution, and waits for its checks: the indices of those
// that fail, and what the page says.
async function checked(page, id, button) {
  const exercise = page.locator(`[id="exercise-${id}"]`);
  await exercise.locator(`.${button}`).click();
  await page.waitForFunction((selector) => document.querySelector(selector)?.dataset.failed !==
    undefined, `[id="exercise-${id}"]`, {timeout: 120000});
  return exercise.evaluate((e) => ({failed: JSON.parse(e.dataset.failed),
    says: e.querySelector('.checks').innerText}));
}

export async function checkTour({page, base, expected, options, figures, fail}) {
  const {lessons} = expected;
  figures.lessons = [];
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'opdemo-tour-'));
  const native = nativeRoads(path.resolve(options['source-dir']), work);
  const manifest = (name) => JSON.parse(fs.readFileSync(path.join(options.site,
      `editor/${name}.json`), 'utf8'));
  const nativeRuns = new Map(lessons.flatMap((lesson) => lesson.exercises.map((e) =>
    [e.id, native(manifest(e.program), e.solution, 'c++')])));
  // The tour's first exercise, whose screenshots it leaves, in whichever lesson has it.
  const firstExercise = lessons.flatMap((lesson) => lesson.exercises)[0];
  for (const [i, lesson] of lessons.entries()) {
    const where = `the lesson ${lesson.page}`;
    await page.setViewportSize({width: 390, height: 844});
    const started = Date.now();
    await page.goto(`${base}${lesson.page}`);
    // With the compiler kept, the lesson opens its program in the editor, which runs it.
    await page.waitForFunction(() => Number(document.querySelector('.editor')?.dataset.runs ?? 0) >
      0, null, {timeout: 120000}).catch(() => fail(`${where}: its program is not opened in the ` +
      'editor and run, with the compiler kept'));
    const firstOutput = (Date.now() - started) / 1000;
    const shown = await page.evaluate(() => ({
      prev: document.querySelector('.tour-bar a[rel="prev"]')?.getAttribute('href') ?? null,
      next: document.querySelector('.tour-bar a[rel="next"]')?.getAttribute('href') ?? null,
      contents: [...document.querySelectorAll('.tour-contents .tour-list > li > a')]
          .map((a) => a.getAttribute('href')),
      text: document.querySelector('.lesson-text').getBoundingClientRect().height,
      whole: document.documentElement.scrollHeight,
    }));
    if (shown.prev !== (lessons[i - 1]?.page ?? null) || shown.next !==
        (lessons[i + 1]?.page ?? null)) {
      fail(`${where}: before and after it lead to ${shown.prev} and ${shown.next}`);
    }
    if (JSON.stringify(shown.contents) !== JSON.stringify(lessons.map((l) => l.page))) {
      fail(`${where}: its contents lead to ${JSON.stringify(shown.contents)}`);
    }
    await checkWidth(page, `${where} at a phone's width`, fail);
    if (shown.text > longestText) {
      fail(`${where}: its text is ${Math.round(shown.text)} px tall at a phone's width, more ` +
           `than about three screens (${longestText} px)`);
    }
    figures.lessons.push({page: lesson.page, text: Math.round(shown.text),
      whole: Math.round(shown.whole), firstOutput});
    // Its program's own section, as index.html shows it, once the editor is closed again.
    await page.click('.editor .back');
    await checkSteps(page, lesson.program, where, expected, fail);

    for (const exercise of lesson.exercises) {
      const about = `${where}, the exercise ${exercise.id}`;
      const marked = exercise.checks.flatMap((c, n) => (c.fails ? [n] : []));
      if (!marked.length) fail(`${about}: no check says that the start fails it`);
      const start = await checked(page, exercise.id, 'try');
      const missed = marked.filter((n) => !start.failed.includes(n));
      if (missed.length || !start.failed.length) {
        fail(`${about}: its start fails the checks ${JSON.stringify(start.failed)}, not ` +
             `${JSON.stringify(marked)}: ${JSON.stringify(start.says)}`);
      }
      // On a phone the editor is below the text: the checks are in it too, with the exercise a
      // link away.
      const inEditor = await page.evaluate((id) => {
        const copy = document.querySelector('.editor .editor-checks');
        return copy && copy.checkVisibility() ? {text: copy.querySelector('.check-list')
            .innerText, back: copy.querySelector(`a[href="#exercise-${id}"]`) !== null} : null;
      }, exercise.id);
      const own = await page.locator(`[id="exercise-${exercise.id}"] .check-list`).innerText();
      if (!inEditor || inEditor.text !== own || !inEditor.back) {
        fail(`${about}: at a phone's width the editor shows ${inEditor ? `the checks ` +
          `${JSON.stringify(inEditor.text)}${inEditor.back ? '' : ' with no link to the ' +
          'exercise'}` : 'no checks'}, where the exercise shows ${JSON.stringify(own)}`);
      }
      if (exercise === firstExercise) {
        await page.locator(`[id="exercise-${exercise.id}"]`).screenshot({path: path.join(
            options.screenshots, 'exercise-failing-phone.png')});
        await page.locator('.editor .editor-checks').scrollIntoViewIfNeeded();
        await page.screenshot({path: path.join(options.screenshots, 'exercise-editor-phone.png')});
      }
      const solution = await checked(page, exercise.id, 'solve');
      if (solution.failed.length) {
        fail(`${about}: its solution fails the checks ${JSON.stringify(solution.failed)}: ` +
             JSON.stringify(solution.says));
      }
      if (exercise === firstExercise) {
        await page.locator(`[id="exercise-${exercise.id}"]`).screenshot({path: path.join(
            options.screenshots, 'exercise-passing-phone.png')});
      }
      // The checks of what its statements ran, on gdb's roads of the solution and the
      // allocations that tools/roads counted; or, where it must not build, the native
      // compiler's refusal.
      const from = await nativeRuns.get(exercise.id);
      const refused = exercise.checks.some((c) => c.builds === false);
      if (from.skipped) {
        console.log(`page test: ${about}: not checked under gdb: ${from.skipped}`);
      } else if (refused) {
        if (!from.failed) {
          fail(`${about}: its solution, which the compiler must refuse, builds natively`);
        }
      } else if (from.failed) {
        fail(`${about}: the native build of its solution or tools/roads failed: ${from.failed}`);
      } else {
        const roads = readRoads(from.roads, 'the roads').map((r, index) => ({text: r.text,
          index, lines: r.road.map(parseRoadLine)}));
        for (const result of evaluate(exercise.checks.filter(ofStatement), {built: true,
          messages: '', status: 0, roads, allocations: from.allocations})) {
          if (!result.passed) fail(`${about}: under gdb, its solution fails a check: ${result.says}`);
        }
      }
    }
    if (i === 0) {
      await page.screenshot({path: path.join(options.screenshots, 'lesson-phone.png')});
      await page.setViewportSize({width: 1280, height: 900});
      await frames(page);
      await checkWidth(page, `${where} at a desktop's width`, fail);
      await page.screenshot({path: path.join(options.screenshots, 'lesson-desktop.png')});
      await checkAccessibility(page, `${where}, its editor open`, options['npm-prefix'], fail);
    }
    // The tour's first exercise failing and passing, at a desktop's width, its editor beside it.
    if (firstExercise && lesson.exercises.includes(firstExercise)) {
      await page.setViewportSize({width: 1280, height: 900});
      for (const [button, shot] of [['try', 'failing'], ['solve', 'passing']]) {
        await checked(page, firstExercise.id, button);
        await page.locator(`[id="exercise-${firstExercise.id}"]`).scrollIntoViewIfNeeded();
        await page.screenshot({path: path.join(options.screenshots,
            `exercise-${shot}-desktop.png`)});
      }
    }
    // The lesson's exercise, from its contents, at a phone's width: the contents close and the
    // exercise's heading is below the bar, not under it.
    await page.setViewportSize({width: 390, height: 844});
    if (lesson.exercises.length) {
      const {id} = lesson.exercises[0];
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.click('.tour-contents summary');
      await page.click(`.tour-contents a[href$="#exercise-${id}"]`);
      await frames(page);
      const landed = await page.evaluate((id) => ({
        open: document.querySelector('.tour-contents').open,
        bar: document.querySelector('.tour-bar').getBoundingClientRect().bottom,
        heading: document.querySelector(`[id="exercise-${id}"] h2`).getBoundingClientRect().top,
      }), id);
      if (landed.open || landed.heading < landed.bar) {
        fail(`${where}: its contents' link to the exercise ${id} leaves ` +
             (landed.open ? 'them open' : `its heading at ${landed.heading} px, under the bar, ` +
              `which ends at ${landed.bar} px`));
      }
    }
    // Any other lesson, from the end of this one: the contents in the bar that stays at the top,
    // opened, then the lesson's link.
    const other = lessons[(i + 1) % lessons.length];
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    let taps = 0;
    const tap = async (locator) => {
      const box = await locator.boundingBox();
      if (!box || box.y < 0 || box.y + box.height > 844) {
        fail(`${where}: scrolled to its end, ${await locator.innerText()} is off the screen`);
      }
      taps += 1;
      await locator.click();
    };
    await tap(page.locator('.tour-contents summary'));
    if (i === 0) {
      await page.screenshot({path: path.join(options.screenshots, 'contents-phone.png')});
    }
    await tap(page.locator(`.tour-contents .tour-list > li > a[href="${other.page}"]`));
    await page.waitForURL(`**/${other.page}`).catch(() => fail(`${where}: its contents do not ` +
      `lead to ${other.page}`));
    figures.taps = Math.max(figures.taps ?? 0, taps);
  }

  // The contents of the tour: every lesson, the exercises solved marked, and the lesson last
  // opened a link away.
  const solved = lessons.flatMap((l) => l.exercises.map((e) => e.id));
  for (const [width, height, suffix] of [[390, 844, 'phone'], [1280, 900, 'desktop']]) {
    await page.setViewportSize({width, height});
    await page.goto(`${base}tour.html`);
    await page.waitForFunction(() => document.body.dataset.tour === 'ready');
    const seen = await page.evaluate(() => ({
      lessons: [...document.querySelectorAll('.tour-lessons .tour-list > li > a')]
          .map((a) => a.getAttribute('href')),
      solved: [...document.querySelectorAll('.tour-lessons .solved')]
          .map((e) => e.dataset.exercise),
      resume: document.querySelector('.tour-resume:not([hidden]) a')?.getAttribute('href'),
    }));
    if (JSON.stringify(seen.lessons) !== JSON.stringify(lessons.map((l) => l.page))) {
      fail(`tour.html lists ${JSON.stringify(seen.lessons)}`);
    }
    if (JSON.stringify(seen.solved.sort()) !== JSON.stringify([...solved].sort())) {
      fail(`tour.html marks ${JSON.stringify(seen.solved)} solved, not ${JSON.stringify(solved)}`);
    }
    if (lessons.length && seen.resume !== lessons.at(-1).page) {
      fail(`tour.html leads back to ${seen.resume}, not to the lesson last opened`);
    }
    await checkWidth(page, `tour.html at a ${suffix}'s width`, fail);
    await page.screenshot({path: path.join(options.screenshots, `tour-${suffix}.png`),
      fullPage: true});
  }
  await checkAccessibility(page, 'tour.html', options['npm-prefix'], fail);
  fs.rmSync(work, {recursive: true, force: true});
}
