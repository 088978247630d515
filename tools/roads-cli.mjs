// The node side of tools/roads, which its gdb script (tools/roads.py) runs before the program
// and tools/roads after it; the rules are tools/roads.mjs's.
//
//   node tools/roads-cli.mjs plan < PROGRAM
// PROGRAM is what tools/roads.py read of the program's debugging information, as JSON: {main,
// line, types: [{name, file}], locals, declarations, functions, files}, main's file and the line
// where main starts, every type with the file that declares it, the classes local to main, the
// functions as `info functions` declares them and by name, and every file the information
// names. Writes as JSON the plan of the run: main's statements, the program's own types, the
// classes local to main, the names of the functions that roads show, those names as gdb spells
// them, for its breakpoints, and the most calls a road shows.
//
//   node tools/roads-cli.mjs build REPORTS
// REPORTS is what tools/roads.py wrote as the program ran: a line of JSON each, the plan first,
// then each call and each start of a statement. Writes the roads as tools/roads writes them.
import fs from 'node:fs';
import {pathToFileURL} from 'node:url';

import {
  RoadBuilder, callsShown, functionName, isTracked, ownTypes, parametersAt, programFiles,
  roadsText,
} from './roads.mjs';
import {mainStatements} from './statements.mjs';

// A function's signature from the line that `info functions` gives it: "Matrix::operator+(Matrix
// const&) const" from "Matrix Matrix::operator+(Matrix const&) const", without the return type
// and "static"; null for a line that declares no function.
export function signature(declaration) {
  const open = parametersAt(declaration);
  if (open < 0) return null;
  const head = declaration.slice(0, open);
  // The name starts after the last space outside brackets that comes before it; an operator's
  // name may hold a space of its own (operator bool, operator new).
  const operator = [...head.matchAll(/(?:^|[^\w])(operator)(?!\w)/g)].at(-1);
  const end = operator ? operator.index + operator[0].indexOf('operator') : head.length;
  let depth = 0;
  let start = 0;
  for (let i = 0; i < end; ++i) {
    if (head.startsWith('(anonymous namespace)', i)) {
      i += '(anonymous namespace)'.length - 1;
    } else if ('<('.includes(head[i])) {
      depth += 1;
    } else if ('>)'.includes(head[i])) {
      depth -= 1;
    } else if (head[i] === ' ' && depth === 0) {
      start = i + 1;
    }
  }
  return declaration.slice(start).replace(/^[*&]+/, '');
}

const readFile = (file) => {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
};

export function plan(program) {
  const source = readFile(program.main);
  if (source === null) throw new Error(`${program.main} cannot be read`);
  const statements = mainStatements(source, program.line);
  const files = programFiles(program.main, readFile, program.files);
  const locals = program.locals;
  const types = ownTypes([...program.types, ...locals.map((name) => ({name,
    file: program.main}))], files);
  const signatures = [...new Set([...program.declarations.map(signature).filter(Boolean),
    ...program.functions])];
  const named = signatures.map((s) => [s, functionName(s, locals)])
      .filter(([, name]) => isTracked(name, types)).sort(([a], [b]) => (a < b ? -1 : a > b));
  return {statements, types, locals, tracked: [...new Set(named.map(([, name]) => name))],
    breakpoints: named.map(([s]) => s), callsShown};
}

export function build(reports) {
  let builder = null;
  for (const line of reports.split('\n').filter(Boolean)) {
    const report = JSON.parse(line);
    if (report.plan) {
      builder = new RoadBuilder(report.plan);
    } else if (report.call) {
      builder.call(report.call);
    } else if (report.statement !== undefined) {
      builder.statementStarts(report.statement, report.locals);
    }
  }
  if (!builder) throw new Error('the reports have no plan');
  return {text: roadsText(builder.roads()), cut: builder.cut};
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [command, file] = process.argv.slice(2);
  try {
    if (command === 'plan') {
      process.stdout.write(`${JSON.stringify(plan(JSON.parse(fs.readFileSync(0, 'utf8'))))}\n`);
    } else if (command === 'build' && file) {
      const {text, cut} = build(fs.readFileSync(file, 'utf8'));
      process.stdout.write(text);
      if (cut) console.error('roads: cut short: the roads had grown too long to keep whole');
    } else {
      console.error('usage: node tools/roads-cli.mjs plan < PROGRAM | build REPORTS');
      process.exit(2);
    }
  } catch (e) {
    console.error(`roads: ${e.message}`);
    process.exit(1);
  }
}
