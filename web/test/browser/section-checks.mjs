// The checks of a program's section of index.html, loaded in the page: what its run printed, its
// steps with their statements, marks and roads, and its raw bytes, each held to what expected.mjs
// reads from the sources. Each takes the page, the program and what it must show, and passes
// each fault it finds to fail().
import {statements} from '../../../tools/sources.mjs';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A statement's text as tools/roads writes it, from the text the page shows.
const statementText = (shown) => statements(`${shown}\n}`, 0).slice(0, -1).map((s) => s.text);

// Whether the golden road of a statement changes an object: runs on it a member that is not
// const, or gives it a value in an `afterwards` line.
function changes(road, object) {
  const on = new RegExp(`  this=${object}(?: \\(also [^)]*\\))?(?:  |$)`);
  const calls = road.filter((line) => on.test(line)).map((line) => line.trim().split('  ')[0]);
  return calls.some((call) => !/ const$/.test(call)) ||
      road.some((line) => new RegExp(`^ +afterwards (?:.*, )?${object} = `).test(line));
}

// What the page shows of a program's run.
function shown(page, program) {
  return page.evaluate((name) => {
    const section = document.getElementById(name);
    if (!section) return null;
    const lines = (element) => (element.hidden || element.innerText === '' ?
      [] : element.innerText.split('\n'));
    return {
      stray: lines(section.querySelector('.stray')),
      whole: lines(section.querySelector('.out.whole') ?? {hidden: true}),
      steps: [...section.querySelectorAll('.step[data-caption]')].map((step) =>
        ({caption: step.dataset.caption, lines: lines(step.querySelector('.out'))})),
      status: section.querySelector('.status').innerText,
      stderr: lines(section.querySelector('.stderr')),
    };
  }, program);
}

// Holds what the page shows of a program's run to want, the lines of its golden transcript.
export async function checkTranscript(page, program, where, want, fail) {
  const seen = await shown(page, program);
  if (!seen) {
    fail(`${program}, ${where}: not on the page`);
    return;
  }
  const lines = [...seen.stray, ...seen.whole, ...seen.steps.flatMap((step) => step.lines)];
  for (let i = 0; i < Math.max(lines.length, want.length); ++i) {
    if (lines[i] !== want[i]) {
      fail(`${program}, ${where}: line ${i + 1} shows ${JSON.stringify(lines[i])}, the golden ` +
           `transcript has ${JSON.stringify(want[i])}`);
      break;
    }
  }
  if (seen.stray.length) fail(`${program}, ${where}: lines before the first caption`);
  if (seen.whole.length && seen.steps.length) {
    fail(`${program}, ${where}: its output shown whole, though its steps print captions`);
  }
  for (const step of seen.steps) {
    if (step.lines[0] !== step.caption) {
      fail(`${program}, ${where}: the step of ${JSON.stringify(step.caption)} starts with ` +
           `${JSON.stringify(step.lines[0])}`);
    }
  }
  if (!/^Exit status 0;/.test(seen.status)) fail(`${program}, ${where}: status '${seen.status}'`);
  if (seen.stderr.length) fail(`${program}, ${where}: standard error '${seen.stderr.join('\n')}'`);
}

// What the page shows of each step's statements and road, and of the road after the steps.
function shownSteps(page, program) {
  return page.evaluate((name) => {
    const section = document.getElementById(name);
    if (!section) return null;
    const box = (element) => {
      if (!element) return null;
      const {left, right} = element.getBoundingClientRect();
      const overflow = element.scrollWidth - element.clientWidth;
      return {visible: element.checkVisibility(), overflow, left, right};
    };
    const road = (figure) => figure && {
      text: figure.querySelector('pre')?.innerText ?? '',
      label: figure.querySelector('figcaption')?.innerText ?? '',
      labelLinks: [...figure.querySelectorAll('figcaption a')].map((a) => a.href),
      box: box(figure.querySelector('pre')),
      links: [...figure.querySelectorAll('pre a')].map((a) => ({text: a.innerText, href: a.href})),
    };
    const plain = section.querySelector('.statements .statement:not(.makes):not(.prints)') ??
        section.querySelector('.statements');
    const unmarked = plain && getComputedStyle(plain);
    return {
      width: document.documentElement.clientWidth,
      steps: [...section.querySelectorAll('.step')].map((step) => ({
        code: step.querySelector('.statements')?.innerText ?? null,
        box: box(step.querySelector('.statements')),
        statements: [...step.querySelectorAll('.statements .statement')].map((s) => {
          const style = getComputedStyle(s);
          return {
            text: s.innerText,
            prints: s.classList.contains('prints') &&
                style.borderLeftColor !== unmarked.borderLeftColor,
            makes: s.classList.contains('makes') &&
                style.backgroundColor !== unmarked.backgroundColor,
          };
        }),
        notes: [...step.querySelectorAll('.note')].filter((n) => n.checkVisibility())
            .map((n) => n.querySelector('summary')?.innerText ?? ''),
        road: road(step.querySelector('.road:not(.beside):not(.clang)')),
        beside: road(step.querySelector('.road.beside')),
        clang: road(step.querySelector('.road.clang')),
        compilers: step.querySelector('p.compilers')?.innerText ?? null,
        quoted: [...step.querySelectorAll('a.quoted')].map((a) => a.href),
      })),
      ending: road(section.querySelector('.ending .road')),
      runs: section.classList.contains('runs') && section.querySelector('.again') !== null,
      reads: section.querySelector('.reads a.section')?.href ?? null,
      readsText: section.querySelector('.reads')?.innerText ?? '',
      commands: section.querySelector('.commands pre')?.innerText ?? null,
      commandsBox: box(section.querySelector('.commands pre')),
    };
  }, program);
}

// Holds each step's statements, marks and road to main and the golden roads, and what an
// example shows besides, all as readExpected() gives them; returns the links of the functions in
// the roads, {href, text}, and the links of the steps to the sections of the guide that quote
// their roads.
export async function checkSteps(page, program, where, expected, fail) {
  const {golden, byName, examples, commandsOf, guideQuotes} = expected;
  const seen = await shownSteps(page, program);
  const want = golden[program];
  const entry = byName[program];
  const links = [];
  const quoted = [];
  if (!seen) {
    fail(`${program}, ${where}: not on the page`);
    return {links, quoted};
  }
  const about = (i) => `${program}, ${where}, step ${i + 1}`;
  const commands = examples.includes(program) ? commandsOf(program) : null;
  const flags = (commands ?? '').split(/\s+/).filter((word) => /^-f/.test(word));
  const checkRoad = (road, statementsWithRoads, what) => {
    const text = statementsWithRoads.flatMap((s) => [s.text, ...s.road]).join('\n');
    if (!road) {
      if (text) fail(`${what}: no road shown`);
      return;
    }
    if (road.text !== text) {
      const [shown, want] = [road.text.split('\n'), text.split('\n')];
      const at = shown.findIndex((line, i) => line !== want[i]);
      const i = at === -1 ? shown.length : at;
      fail(`${what}: line ${i + 1} of the road shows ${JSON.stringify(shown[i])}, the golden ` +
           `roads have ${JSON.stringify(want[i])}`);
    }
    if (!/\bgdb\b/.test(road.label) || !/\bDebug\b/.test(road.label)) {
      fail(`${what}: the road is not labelled as measured under gdb on a Debug build: ` +
           `'${road.label}'`);
    }
    // A road's block may scroll sideways by itself (site-checks.mjs's checkWidth holds how).
    const {visible, left, right} = road.box;
    if (!visible || left < 0 || right > seen.width) {
      fail(`${what}: the road is not shown (visible ${visible}, from ${left} to ${right} px of ` +
           `${seen.width})`);
    }
    const functions = statementsWithRoads.flatMap((s) => s.road)
        .filter((line) => !line.trim().startsWith('afterwards '))
        .map((line) => line.trim().split('  ')[0]);
    if (!same(road.links.map((l) => l.text), functions)) {
      fail(`${what}: the road links ${JSON.stringify(road.links.map((l) => l.text))}, not each ` +
           `function it names, ${JSON.stringify(functions)}`);
    }
    links.push(...road.links);
  };
  const checkFlags = (road, what) => {
    const missing = flags.filter((flag) => !road.label.includes(flag));
    if (road && missing.length) {
      fail(`${what}: the road's label does not say it was built with ${missing.join(' ')}: ` +
           `'${road.label}'`);
    }
  };

  if (seen.steps.length !== want.steps.length) {
    fail(`${program}, ${where}: ${seen.steps.length} steps shown, main has ${want.steps.length}`);
  }
  want.steps.forEach((step, i) => {
    const shown = seen.steps[i];
    if (!shown) return;
    const lines = step.lines.join('\n');
    if (shown.code !== lines) {
      fail(`${about(i)}: the statements shown are ${JSON.stringify(shown.code)}, not ` +
           `${JSON.stringify(lines)}`);
    }
    const {visible, overflow, left, right} = shown.box ?? {};
    if (!visible || overflow > 0 || left < 0 || right > seen.width) {
      fail(`${about(i)}: the statements are not shown whole (visible ${visible}, ${overflow} px ` +
           `more than their box, from ${left} to ${right} px of ${seen.width})`);
    }
    const texts = shown.statements.map((s) => statementText(s.text));
    if (!same(texts, step.statements.map((s) => [s.text]))) {
      fail(`${about(i)}: the statements marked out are ${JSON.stringify(texts)}`);
    }
    const statementsHere = step.statements;
    const printing = statementsHere.findIndex((s) => s.road?.some((l) => /::show\(/.test(l)));
    const object = printing === -1 ? null :
      /  this=(\S+)/.exec(statementsHere[printing].road.find((l) => /::show\(/.test(l)))[1];
    statementsHere.forEach((s, j) => {
      const marks = shown.statements[j] ?? {};
      if (marks.prints !== (j === printing)) {
        fail(`${about(i)}: '${s.text}' is ${marks.prints ? '' : 'not '}marked as the statement ` +
             `that printed, and its golden road says it ${j === printing ? 'did' : 'did not'}`);
      }
      const makes = object !== null && j !== printing && s.road !== null &&
          changes(s.road, object);
      if (marks.makes !== makes) {
        fail(`${about(i)}: '${s.text}' is ${marks.makes ? '' : 'not '}marked as making the ` +
             `value, and ${object === null ? 'the step shows none' : `its golden road says it ${
               makes ? 'changes' : 'does not change'} ${object}`}`);
      }
      if (!s.road && !shown.notes.some((note) => note.includes(s.text))) {
        fail(`${about(i)}: '${s.text}' runs no road, and no note under the step says what it does`);
      }
    });
    checkRoad(shown.road, statementsHere.filter((s) => s.road), about(i));
    if (shown.road) checkFlags(shown.road, about(i));

    // Where clang++ takes another road, both roads, each labelled with its compiler, and a note
    // that says so; elsewhere one road, labelled as that of both.
    if (statementsHere.some((s) => s.clangRoad)) {
      checkRoad(shown.clang, statementsHere.filter((s) => s.road)
          .map((s) => ({...s, road: s.clangRoad ?? s.road})), `${about(i)}, clang++'s`);
      if (!/with g\+\+/.test(shown.road?.label) || !/with clang\+\+/.test(shown.clang?.label) ||
          !/g\+\+ and clang\+\+ take two roads/.test(shown.compilers ?? '')) {
        fail(`${about(i)}: clang++ takes another road, and the page does not show both, ` +
             `each labelled with its compiler, and say so: '${shown.road?.label}', ` +
             `'${shown.clang?.label}', '${shown.compilers}'`);
      }
    } else if (shown.clang || (shown.road && !/g\+\+ and clang\+\+ agree/.test(shown.road.label))) {
      fail(`${about(i)}: g++ and clang++ take one road, and the page does not say so`);
    }

    // The road of the same step of the program an example is set beside.
    const base = entry.beside && step.caption !== null ? golden[entry.beside] : null;
    const baseIndex = base ? base.steps.findIndex((b) => b.caption === step.caption) : -1;
    if (base && baseIndex !== -1) {
      checkRoad(shown.beside, base.steps[baseIndex].statements.filter((s) => s.road),
          `${about(i)}, beside it ${entry.beside}'s`);
      const to = shown.beside?.labelLinks.map((href) => new URL(href).hash) ?? [];
      if (!to.includes(`#${entry.beside}-${baseIndex + 1}`)) {
        fail(`${about(i)}: the road beside it does not link to ${entry.beside}'s step ` +
             `${baseIndex + 1}, of the same caption: ${JSON.stringify(to)}`);
      }
    } else if (shown.beside) {
      fail(`${about(i)}: a road beside it, and no step of the same caption to take it from`);
    }

    // The sections of the guide that quote the roads of the step's statements.
    const here = new Set(step.statements.map((s) => s.text));
    const headings = new Set(guideQuotes
        .filter((q) => q.program === program && q.statements.some((t) => here.has(t)))
        .map((q) => q.heading));
    if (examples.includes(program) && shown.quoted.length !== headings.size) {
      fail(`${about(i)}: ${shown.quoted.length} links to the guide's sections that quote its ` +
           `roads, and the guide quotes them under ${headings.size} headings`);
    }
    quoted.push(...shown.quoted.map((href) => ({href, step: step.statements, what: about(i)})));
  });
  checkRoad(seen.ending, want.ending, `${program}, ${where}, after the steps`);
  if (seen.ending) checkFlags(seen.ending, `${program}, ${where}, after the steps`);

  if (examples.includes(program)) {
    if (commands === null) fail(`${program}: examples/experiments.sh has no commands for it`);
    if (seen.commands !== commands) {
      fail(`${program}, ${where}: the commands shown are ${JSON.stringify(seen.commands)}, not ` +
           `those of examples/experiments.sh, ${JSON.stringify(commands)}`);
    }
    const {visible, overflow, left, right} = seen.commandsBox ?? {};
    if (!visible || overflow > 0 || left < 0 || right > seen.width) {
      fail(`${program}, ${where}: the commands are not shown whole`);
    }
    if (!seen.reads) fail(`${program}, ${where}: no link to the guide's section that reads it`);
    const says = entry.transcript ? null : entry.copies ? `prints what ${entry.copies} prints` :
      'prints nothing';
    if (seen.runs !== Boolean(entry.transcript) || (says && !seen.readsText.includes(says))) {
      fail(`${program}, ${where}: the page ${seen.runs ? 'runs' : 'does not run'} it, and says ` +
           `'${seen.readsText}'`);
    }
  }
  if (entry.copies) {
    // The statements not shown take the roads of the program copied.
    const base = golden[entry.copies].roads;
    let at = 0;
    for (const other of want.others.filter((r) => r.text !== '}')) {
      const found = base.findIndex((r, i) => i >= at && r.text === other.text);
      if (found === -1 || !same(base[found].road, other.road)) {
        fail(`${program}: the road of '${other.text}', not shown, is not the one it takes in ` +
             `${entry.copies}`);
      }
      at = found + 1;
    }
  }
  return {links, quoted};
}

// Tabs on from the program's button that runs it again to its raw bytes, opens them with Enter,
// and holds the hex dump to want, the golden bytes.
export async function checkRawBytes(page, program, want, fail) {
  const summary = `#${program} .raw summary`;
  await page.focus(`#${program} .again`);
  let reached = false;
  for (let presses = 0; presses < 200 && !reached; ++presses) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate((s) => document.activeElement.matches(s), summary);
  }
  if (!reached) {
    fail(`${program}: Tab never reaches the raw bytes`);
    return;
  }
  await page.keyboard.press('Enter');
  const dump = page.locator(`#${program} .hex`);
  await dump.waitFor({state: 'visible'});
  const bytes = [];
  for (const row of (await dump.innerText()).split('\n')) {
    const match = /^([0-9a-f]{4}) {2}([0-9a-f]{2}(?: [0-9a-f]{2})*)$/.exec(row);
    if (!match || parseInt(match[1], 16) !== bytes.length) {
      fail(`${program}: the raw bytes hold the row '${row}' at offset ${bytes.length}`);
      return;
    }
    bytes.push(...match[2].split(' ').map((pair) => parseInt(pair, 16)));
  }
  if (!Buffer.from(bytes).equals(want)) {
    fail(`${program}: the raw bytes are not those of the golden file`);
  }
}
