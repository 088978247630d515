// What the page must show, read from the sources that the site is built from. readExpected()
// gives, for the source tree at sourceDir:
// - entries, the programs and then the examples of programs.json; examples, the examples' names;
//   byName, each entry by its name;
// - golden, for each entry by name: main, the file of its main (for a copy, the program's);
//   roadsText and roads, its golden roads as tools/roads writes them and as readRoads() reads
//   them; for each that prints, lines and bytes, its golden transcript decoded from code page 866
//   and as it is; steps, the steps the page must show, {caption, lines, statements: [{text,
//   road}]}, each statement with its golden road or null, and clangRoad where clang++ takes
//   another; and ending, the roads after the steps. For an example that copies a program, steps
//   are the runs of statements its golden roads have that the program's main lacks, caption
//   null, and others the rest of its roads, {text, road};
// - guideHeadings, the headings of docs/transcripts.md; guideQuotes, the roads that it and the
//   lessons of the tour quote, each with the heading it stands under (page#line); lessons, the
//   lessons as tools/sources.mjs reads them, each with its page;
// - commandsOf(name), the commands of examples/experiments.sh that build and trace an example,
//   or null where they do not end by comparing its road with the golden one.
import fs from 'node:fs';
import path from 'node:path';

import {
  experimentCommands, guideHeadings, guideRoadQuotes, mainStatements, mainSteps, readLesson,
  readRoads,
  readTranscript,
} from '../../../tools/sources.mjs';
import {documentPage} from '../../build/read.mjs';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The statements of a copy's golden roads that the main it copies lacks, each run of them a step
// of its own, in order; and the other statements, with their roads.
function copiedSteps(roads, mainText) {
  const all = mainStatements(mainText).map((s) => s.text);
  const steps = [];
  const others = [];
  let at = 0;
  let lastAdded = -2;
  roads.forEach((road, i) => {
    const found = road.text === '}' ? all.length - 1 : all.indexOf(road.text, at);
    if (found === -1) {
      if (lastAdded !== i - 1) steps.push({caption: null, lines: [], statements: []});
      steps.at(-1).lines.push(road.text);
      steps.at(-1).statements.push({text: road.text});
      lastAdded = i;
    } else {
      at = found + 1;
      others.push(road);
    }
  });
  return {steps, others};
}

export function readExpected(sourceDir) {
  const source = (file) => path.join(sourceDir, file);
  const read = (file) => fs.readFileSync(source(file), 'utf8');
  const listed = JSON.parse(read('programs.json'));
  const entries = [...listed.programs, ...listed.examples];
  const byName = Object.fromEntries(entries.map((entry) => [entry.name, entry]));
  const golden = Object.fromEntries(entries.map((entry) => {
    const main = entry.main ?? byName[entry.copies].main;
    const roadsText = read(entry.roads);
    const roads = readRoads(roadsText, entry.roads);
    const want = {main, roadsText, roads};
    if (entry.transcript) {
      const {bytes, lines} = readTranscript(source(entry.transcript));
      Object.assign(want, {bytes, lines: lines.map((l) => l.text)});
    }
    if (entry.copies) {
      Object.assign(want, copiedSteps(roads, read(main)));
      const roadOf = new Map(roads.map((r) => [r.text, r.road]));
      for (const step of want.steps) {
        for (const statement of step.statements) statement.road = roadOf.get(statement.text);
      }
      want.ending = roads.filter((r) => r.text === '}');
      return [entry.name, want];
    }
    // Each statement of each step with its golden road, or null; the roads after the steps are
    // those of main's ending.
    want.steps = mainSteps(read(main), main).steps;
    let next = 0;
    for (const step of want.steps) {
      for (const statement of step.statements) {
        statement.road = roads[next]?.text === statement.text ? roads[next++].road : null;
      }
    }
    want.ending = roads.slice(next);
    // Where clang++ takes another road than g++, the statement's road with clang++.
    if (entry['clang-roads']) {
      const clang = readRoads(read(entry['clang-roads']), entry['clang-roads']);
      let at = 0;
      for (const statement of want.steps.flatMap((step) => step.statements)) {
        if (clang[at]?.text !== statement.text) continue;
        if (!same(clang[at].road, statement.road)) statement.clangRoad = clang[at].road;
        at += 1;
      }
    }
    return [entry.name, want];
  }));
  const guide = read('docs/transcripts.md');
  // The quotes of roads of the guide and of each lesson of the tour, each with the heading it
  // stands under and that heading's page.
  const lessons = fs.existsSync(source('docs/lessons')) ? fs.readdirSync(source('docs/lessons'))
      .filter((f) => /^\d+-[a-z0-9-]+\.md$/.test(f)).sort().map((f) => {
        const lesson = readLesson(read(`docs/lessons/${f}`), f);
        return {...lesson, page: documentPage(`docs/lessons/${f}`)};
      }) : [];
  const quotesOf = (text, page, title) => {
    const headings = guideHeadings(text);
    return guideRoadQuotes(text).map((q) => ({...q, heading: `${page}#${headings.filter((h) =>
      h.line < q.line).at(-1)?.line ?? title}`}));
  };
  const documentQuotes = [...quotesOf(guide, 'guide.html', null),
    ...lessons.flatMap((l) => quotesOf(l.text, l.page, 'title'))];
  const experiments = read('examples/experiments.sh');
  // An example whose roads differ with the compiler compares them with <name>$clang.roads, which
  // is <name>-clang.roads for clang++.
  const commandsOf = (name) => {
    const commands = experimentCommands(experiments, name);
    const roads = byName[name]['clang-roads'] ?
      byName[name].roads.replace(/\.roads$/, '$clang.roads') : byName[name].roads;
    return commands?.includes(`bash tools/roads ./${name} | diff ${roads} -`) ?
      commands.join('\n') : null;
  };
  return {
    entries, examples: listed.examples.map((e) => e.name), byName, golden,
    guideHeadings: guideHeadings(guide), guideQuotes: documentQuotes, commandsOf, lessons,
  };
}
