// What the site shows, read from the sources and checked: the functions they define; the guide,
// its headings, the roads it quotes and its HTML as cmark-gfm renders it; and each program and
// example of programs.json with its steps and their roads. Each file is read through read(),
// which keeps the files it read for the build's depfile.
//
// programs.json at the top of the source tree, which the build and its tests read too, lists what
// the page shows, each once: under "programs" the two programs, under "examples" the examples, in
// the order the page shows them. An entry names its main, its golden roads and, where it prints,
// the golden transcript of what it prints (the page runs those); an example also names the
// heading of the guide's section that reads it, and may set its steps "beside" those of a
// program on the same statements. An example that "copies" a program is a copy of that
// program's main with statements added, as the guide's worked example is: the statements of its
// golden roads that the program's main lacks are the ones added.
//
// A program's steps, which tools/sources.mjs reads from its main, are the statements since the
// previous caption, those that make the value shown and the one that prints it marked; each
// statement has its road from the golden roads, and each step the caption's section of the
// guide, the one heading that holds the caption in backticks. An example's steps run to its
// captions or to the ends of its paragraphs, each with the sections of the guide that quote its
// road; the example has what it is (the comment at the top of its main), the section that reads
// it, and the commands of examples/experiments.sh that build it and trace it. What is not there
// is refused with an Error that says why: a caption without its section, an example without its
// section or its commands, a road that is of no statement of main, a function that a road names
// without its definition in the sources, a statement that neither runs a road nor is explained
// by a comment of its function, an example that shows a value but names no transcript, and a
// copy whose other statements do not take the roads of the program it copies: the page shows
// nothing that is not there.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {parseRoadLine} from '../../tools/roads.mjs';
import {
  captionSection, experimentCommands, guideHeadings, guideRoadQuotes, mainStatements, mainSteps,
  readLesson, readRoads,
} from '../../tools/sources.mjs';
import {definitions} from './definitions.mjs';

// A file's text; read.files holds every file read.
export const read = (() => {
  const files = new Set();
  const read = (file) => {
    files.add(path.resolve(file));
    return fs.readFileSync(file, 'utf8');
  };
  read.files = files;
  return read;
})();

// The functions defined in the sources the site carries: {files: [{name, lines, defined}],
// byName: Map(name -> {file, first, last, id})}.
export function readSources(sourceDir, folders) {
  const files = [];
  const byName = new Map();
  const ids = new Set();
  for (const folder of folders) {
    const names = fs.readdirSync(path.join(sourceDir, folder), {recursive: true})
        .filter((name) => /\.(h|cpp)$/.test(name)).sort();
    for (const name of names) {
      const file = path.posix.join(folder, name.split(path.sep).join('/'));
      const source = read(path.join(sourceDir, file));
      const defined = [];
      for (const d of definitions(source)) {
        // A function that another's lines declare (the == of a defaulted <=>) links to them.
        const same = defined.find((e) => e.first === d.first && e.last === d.last);
        let id = same?.id ?? d.name.replace(/ /g, '_');
        if (!same && ids.has(id)) id = `${id}@${file}`;
        ids.add(id);
        const definition = {...d, file, id};
        defined.push(definition);
        if (!byName.has(d.name)) byName.set(d.name, definition);
      }
      files.push({name: file, lines: source.replace(/\n$/, '').split('\n'), defined});
    }
  }
  return {files, byName};
}

// The page of the site that shows a document of the source tree, by its path: the guide, or a
// lesson of the tour (below, each document is given its page by it); null for any other file.
export function documentPage(file) {
  if (file === 'docs/transcripts.md') return 'guide.html';
  const lesson = /^docs\/lessons\/\d+-([a-z0-9-]+)\.md$/.exec(file);
  return lesson ? `lesson-${lesson[1]}.html` : null;
}

// Markdown as cmark-gfm renders it, with its tables, each block element with the lines of the
// Markdown it came from (data-sourcepos="<first line>:<column>-<last line>:<column>"), which
// html.mjs's renderDocument reads and drops.
function markdownHtml(cmark, markdown, file) {
  try {
    return execFileSync(cmark, ['--extension', 'table', '--sourcepos'], {input: markdown,
      encoding: 'utf8'});
  } catch (e) {
    throw new Error(`${cmark} on ${file} failed: ${e.message}`);
  }
}

// The lines of a text's fences that open the roads it quotes, as its HTML's sourcepos counts
// them: a road's fence is on the line after its marker.
const roadFences = (markdown) => guideRoadQuotes(markdown).map((q) => q.line + 1);

// The guide: its headings, as tools/sources.mjs reads them from its Markdown; the roads it
// quotes, each with the heading it stands under; and its HTML as cmark-gfm renders it.
export function readGuide(cmark, guideFile) {
  const markdown = read(guideFile);
  const headings = guideHeadings(markdown);
  const html = markdownHtml(cmark, markdown, guideFile);
  const page = documentPage('docs/transcripts.md');
  for (const heading of headings) heading.page = page;
  const quotes = guideRoadQuotes(markdown).map((quote) =>
    ({...quote, heading: headings.filter((h) => h.line < quote.line).at(-1)}));
  return {html, headings, quotes, roadFences: roadFences(markdown)};
}

// The lessons of the tour, docs/lessons/*.md in the order of their names (tools/sources.mjs's
// readLesson says what each holds): each with its page, lesson-<slug>.html, its text as
// cmark-gfm renders it, its headings and the roads it quotes, as the guide's are read, and its
// exercises' instructions and hints as HTML.
export function readLessons(cmark, folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder).filter((f) => /^\d+-[a-z0-9-]+\.md$/.test(f)).sort().map((name) => {
    const file = path.join(folder, name);
    const markdown = read(file);
    const lesson = readLesson(markdown, file);
    const slug = name.replace(/^\d+-|\.md$/g, '');
    const page = documentPage(`docs/lessons/${name}`);
    // The text's headings and quotes at their lines in the file.
    const offset = lesson.textLine - 1;
    const headings = guideHeadings(lesson.text).map((h) => ({...h, line: h.line + offset, page}));
    // The title, a heading of the page of its own that an example's section may be.
    const title = {line: 1, level: 1, text: lesson.title, page, id: 'lesson-title',
      code: [...lesson.title.matchAll(/`([^`]+)`/g)].map((m) => m[1])};
    const quotes = guideRoadQuotes(lesson.text).map((q) => ({...q, line: q.line + offset,
      heading: headings.filter((h) => h.line < q.line + offset).at(-1) ?? title}));
    return {...lesson, file, slug, page, headings, titleHeading: title, quotes,
      html: markdownHtml(cmark, lesson.text, file), roadFences: roadFences(lesson.text),
      exercises: lesson.exercises.map((e) => ({...e,
        instructionHtml: markdownHtml(cmark, e.instruction, file),
        hintsHtml: e.hints.map((hint) => markdownHtml(cmark, hint, file))}))};
  });
}

// Gives each statement its road from the golden roads, in order; fails where a road is of no
// statement.
function attachRoads(statements, roads, roadsFile, main) {
  let next = 0;
  for (const statement of statements) {
    if (next < roads.length && roads[next].text === statement.text) {
      statement.road = roads[next++].road;
    }
  }
  if (next < roads.length) {
    throw new Error(`${roadsFile}: the road of '${roads[next].text}' is of no statement of ` +
                    `${main}, in order`);
  }
}

function readGoldenRoads(file, sourceDir, byName) {
  const roads = readRoads(read(path.join(sourceDir, file)), file);
  for (const line of roads.flatMap((r) => r.road)) {
    const named = parseRoadLine(line).function;
    if (named !== undefined && !byName.has(named)) {
      throw new Error(`${file}: '${line.trim()}' names a function that no source of the site ` +
                      'defines');
    }
  }
  return roads;
}

// The roads of clang++ for an example whose roads differ with the compiler: each statement whose
// road differs gets clangRoad, and the others must be where they are in the roads of g++.
function attachClangRoads(statements, program, sourceDir, byName) {
  const file = program['clang-roads'];
  const shadow = statements.map((s) => ({text: s.text}));
  attachRoads(shadow, readGoldenRoads(file, sourceDir, byName), file, program.main);
  shadow.forEach((s, i) => {
    if (JSON.stringify(s.road ?? null) === JSON.stringify(statements[i].road ?? null)) return;
    if (!s.road || !statements[i].road || statements[i].text === '}') {
      throw new Error(`${file}: '${s.text}' has a road with one compiler only, or at main's end`);
    }
    statements[i].clangRoad = s.road;
  });
}

// Each statement of the steps that runs no road must be explained by a comment of its function.
// That comment is the one that documents the function it calls, or else the comment that ends
// the statement's last line.
function explainStatements(steps, main, byName, sourceDir) {
  for (const step of steps) {
    for (const statement of step.statements.filter((s) => !s.road)) {
      const trailing = /\/\/ *(.+)$/.exec(step.lines[statement.last] ?? '')?.[1];
      statement.note = explanation(statement.text, byName, sourceDir) ??
          (trailing ? {definition: null, first: trailing, more: []} : null);
      if (!statement.note) {
        throw new Error(`${main}: '${statement.text}' runs no road and no comment says what ` +
                        'it does');
      }
    }
  }
}

// The program's steps from its main, with the roads of their statements from the golden roads,
// and the statements after the last step that have a road; each step of a program with its
// section of the guide.
export function readProgram(program, sourceDir, guide, guideFile, byName, isExample = false) {
  const {steps, rest} = mainSteps(read(path.join(sourceDir, program.main)), program.main);
  const roads = readGoldenRoads(program.roads, sourceDir, byName);
  const all = [...steps.flatMap((step) => step.statements), ...rest];
  attachRoads(all, roads, program.roads, program.main);
  if (program['clang-roads']) attachClangRoads(all, program, sourceDir, byName);
  explainStatements(steps, program.main, byName, sourceDir);
  if (!isExample) {
    const missing = [];
    for (const step of steps) {
      if (step.caption === null) {
        throw new Error(`${program.main}: the statements up to ` +
                        `'${step.statements.at(-1).text}' show nothing`);
      }
      const {heading, count} = captionSection(guide.headings, step.caption);
      if (heading) step.section = heading;
      else missing.push(`\`${step.caption}\`${count ? ` (${count} headings hold it)` : ''}`);
    }
    if (missing.length) {
      throw new Error(`${guideFile} has no heading holding the ` +
                      `caption${missing.length > 1 ? 's' : ''} ${missing.join(', ')} of ` +
                      `${program.name} in backticks`);
    }
  }
  return {...program, steps, ending: rest.filter((s) => s.road)};
}

// An example that copies a program: the statements of its golden roads that the program's main
// lacks are those added, each after the statement of main before it; every other statement
// must take the road it takes in the program. Its steps are the runs of statements added.
function readCopy(example, base, sourceDir, byName) {
  const all = mainStatements(read(path.join(sourceDir, base.main)));
  attachRoads(all, readRoads(read(path.join(sourceDir, base.roads)), base.roads), base.roads,
      base.main);
  const roads = readGoldenRoads(example.roads, sourceDir, byName);
  const steps = [];
  const ending = [];
  let at = 0;
  for (const {text, road} of roads) {
    // A road of '}' is that of main's closing brace, the destruction of its locals.
    const found = text === '}' ? all.length - 1 :
      all.findIndex((s, i) => i >= at && s.text === text);
    if (found === -1) {
      const after = all[at - 1]?.text ?? null;
      let step = steps.at(-1);
      if (step?.after !== after) {
        step = {caption: null, shown: null, lines: [], statements: [], after};
        steps.push(step);
      }
      step.statements.push({text, road, first: step.lines.length, last: step.lines.length});
      step.lines.push(text);
      continue;
    }
    at = found + 1;
    if (text === '}') {
      ending.push({text, road});
    } else if (JSON.stringify(road) !== JSON.stringify(all[found].road ?? null)) {
      throw new Error(`${example.roads}: the road of '${text}' is not the one it takes in ` +
                      `${base.name}, ${base.roads}; the page shows ${example.name}'s added ` +
                      'statements only');
    }
  }
  if (steps.length === 0) throw new Error(`${example.roads}: no statement that ${base.main} lacks`);
  if (steps.some((step) => step.statements.some((s) => /\.show\(/.test(s.text)))) {
    throw new Error(`${example.roads}: a statement added shows a value, and the page says it ` +
                    `prints what ${base.name} prints`);
  }
  return {...example, main: base.main, base, steps, ending};
}

// The commands of examples/experiments.sh that build an example and trace it.
function experimentCommandsOf(name, sourceDir) {
  const file = 'examples/experiments.sh';
  const commands = experimentCommands(read(path.join(sourceDir, file)), name);
  if (commands === null) throw new Error(`${file} has no commands that build and trace ${name}`);
  return commands;
}

// The comment at the top of a source, its first paragraph, as text.
function topComment(source) {
  const comment = /^(?:\/\/.*\n)+/.exec(source);
  return comment ? comment[0].replace(/^\/\/ ?/gm, '').replace(/\n/g, ' ').trim() : null;
}

export function readExample(example, programs, sourceDir, guide, guideFile, byName) {
  const matching = guide.headings.filter((h) => h.text === example.guide);
  if (matching.length !== 1) {
    throw new Error(`${guideFile} has ${matching.length || 'no'} heading '${example.guide}', ` +
                    `the section that reads ${example.name}${matching.length ? ', not one' : ''}`);
  }
  const base = programs.find((p) => p.name === (example.copies ?? example.beside));
  if ((example.copies || example.beside) && !base) {
    throw new Error(`programs.json: ${example.name} names no program of the list under "programs"`);
  }
  const body = example.copies ? readCopy(example, base, sourceDir, byName) :
    readProgram(example, sourceDir, guide, guideFile, byName, true);
  // The page says that an example without a transcript prints nothing.
  const writes = /\.show\(|\b(?:puts|printf|std::cout)\b/;
  const statements = [...body.steps.flatMap((step) => step.statements), ...body.ending];
  if (!example.copies && !example.transcript && statements.some((s) => writes.test(s.text))) {
    throw new Error(`${example.main}: ${example.name} prints, and programs.json names no ` +
                    'transcript');
  }
  const commands = experimentCommandsOf(example.name, sourceDir);
  for (const step of body.steps) {
    const texts = new Set(step.statements.map((s) => s.text));
    step.quoted = [...new Set(guide.quotes.filter((q) => q.program === example.name &&
        q.statements.some((t) => texts.has(t))).map((q) => q.heading))];
    if (example.beside) {
      step.beside = base.steps.find((b) => b.caption !== null && b.caption === step.caption);
    }
  }
  return {
    ...body,
    base,
    section: matching[0],
    about: example.copies ? null : topComment(read(path.join(sourceDir, example.main))),
    commands,
    // What it was built with beyond the usual options: the -f options of its compile command.
    flags: commands.join(' ').split(/\s+/).filter((word) => /^-f/.test(word)),
    printsAs: programs.find((p) => p.transcript === example.transcript)?.name ?? null,
  };
}

// For a statement that calls a function outside the types, `f();`: the comment that documents
// f, a paragraph that starts "// f(): ", where the sources define f; with the definition.
function explanation(text, byName, sourceDir) {
  const call = /^([A-Za-z_]\w*)\(.*\);$/.exec(text);
  const definition = call && [...byName.values()].find((d) => d.name.startsWith(`${call[1]}(`));
  if (!definition) return null;
  const source = read(path.join(sourceDir, definition.file));
  const comment = new RegExp(`^// ${call[1]}\\(\\): .*(?:\\n//.*)*`, 'm').exec(source);
  if (!comment) return null;
  const [first, ...more] = comment[0].split(/\n\/\/\n/)
      .map((p) => p.replace(/^\/\/ ?/gm, '').replace(/\n/g, ' '));
  return {definition, first, more};
}
