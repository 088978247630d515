// What the editor shows of a run of an edited program, as the page shows the programs' own
// (web/shared/render.mjs renders both): the exit status, standard error, and main's steps
// (tools/statements.mjs reads them from the edited main), each with what it printed, decoded from
// code page 866, its statements, the edited ones marked, and the road that the page measured,
// with a note where another compiler's road may differ. It is a tree of render.mjs's nodes, in
// which everything the program wrote, and every name in a road, is text.
import {constructorName, parametersAt} from '../../../tools/roads.mjs';
import {cp866, mainStatements, mainSteps} from '../../../tools/statements.mjs';
import {
  h, linesOfSteps, roadFigure, statusSentence, stepItem,
} from '../../shared/render.mjs';
import {callsIn, unsequencedIn} from './order.mjs';

// The statements of `edited` that are not in `original`, by the texts of both in order: the
// ones a longest common run of the two leaves out.
function editedStatements(original, edited) {
  const a = original.map((s) => s.text);
  const b = edited.map((s) => s.text);
  const table = Array.from({length: a.length + 1}, () => new Uint16Array(b.length + 1));
  for (let i = a.length - 1; i >= 0; --i) {
    for (let j = b.length - 1; j >= 0; --j) {
      table[i][j] = a[i] === b[j] ? table[i + 1][j + 1] + 1 :
        Math.max(table[i + 1][j], table[i][j + 1]);
    }
  }
  const kept = new Set();
  for (let i = 0, j = 0; i < a.length && j < b.length;) {
    if (a[i] === b[j]) {
      kept.add(j);
      i += 1;
      j += 1;
    } else if (table[i + 1][j] >= table[i][j + 1]) {
      i += 1;
    } else {
      j += 1;
    }
  }
  return new Set(b.map((text, j) => (kept.has(j) ? null : text)).filter((t) => t !== null));
}

// The name by which a road's function is called: Matrix for Matrix::Matrix(short, short),
// operator+ for Matrix::operator+(Matrix const&) const.
function calledName(fn) {
  const open = parametersAt(fn);
  const name = open < 0 ? fn : fn.slice(0, open);
  const operator = name.lastIndexOf('operator');
  return operator >= 0 && /^operator\W/.test(name.slice(operator)) ? name.slice(operator) :
    constructorName(name);
}

// Where the road of a statement may differ in another compiler's build: what the statement
// leaves to the compiler (order.mjs), or the order in which the standard library destroys.
function orderNote(statement, libraryOrders, parser) {
  if (libraryOrders.includes(statement.text)) {
    return h('p', {class: 'order-note'}, 'In ', h('code', {}, statement.text),
        ' the standard library destroys two objects or more, in an order of its own: libc++, ' +
        'this page\'s, destroys a vector\'s elements from the last, where libstdc++, which g++ ' +
        'usually builds with natively, destroys them from the first; gdb\'s road may have these ' +
        'destructors in another order.');
  }
  const found = unsequencedIn(statement.text, parser);
  if (!found) return null;
  const [a, b] = found.operands;
  // Only where both operands may run a function of the road can another order change it.
  const traced = new Set((statement.road ?? []).filter((l) => l.function !== undefined)
      .map((l) => calledName(l.function)));
  const runs = (operand) => [...callsIn(operand)].some((name) => traced.has(name));
  if (!runs(a) || !runs(b)) return null;
  return h('p', {class: 'order-note'}, 'In ', h('code', {}, statement.text),
      ` the language leaves to the compiler which of ${found.what}, `, h('code', {}, a), ' or ',
      h('code', {}, b), ', runs first. This road is clang\'s; in a build by g++, which ' +
      'tools/roads usually traces under gdb, the same calls may come in the other order, and ' +
      'with them what the statement leaves in its objects, what it prints, and the numbers of ' +
      'its temporaries.');
}

// The result of a run as nodes: `result` a RunResult (web/shared/protocol.mjs); `main` the path
// of main's file, `source` its text as run and `original` as the program has it; `label` the
// nodes of a road's caption; `links` a function's name -> its definition; `parser` @lezer/cpp's.
export function resultView({result, source, original, label, links, parser}) {
  const lines = cp866.decode(result.out).split('\n');
  if (lines.at(-1) === '') lines.pop();
  const notes = [];
  if (result.cut) notes.push('the roads were cut short: they had grown too long to show');
  if (result.traceError) notes.push(`the roads stopped: ${result.traceError}`);
  const view = [h('p', {class: 'result'}, h('span', {class: 'status'},
      statusSentence(result, notes)))];
  if (result.err.length) {
    view.push(h('pre', {class: 'stderr', role: 'group', 'aria-label': 'Standard error'},
        cp866.decode(result.err)));
  }
  const figure = (statements) => roadFigure(statements, {label, links, kind: 'measured-here',
    notes: statements.filter((s) => s.road?.length)
        .map((s) => orderNote(s, result.libraryOrders, parser))});

  let steps;
  let rest;
  try {
    ({steps, rest} = mainSteps(source, 'main'));
  } catch {
    // A main whose steps cannot be read shows what it printed and its roads as they are.
    view.push(h('pre', {class: 'out'}, lines.join('\n')),
        figure(result.roads.map((r) => ({text: r.text, road: r.lines}))));
    return view.filter(Boolean);
  }
  // The steps' statements and the ending's are all of main's, in order: a road's index is its
  // statement's place among them. A statement's first run is shown at it, the others after.
  const all = [...steps.flatMap((step) => step.statements), ...rest];
  const edited = editedStatements(mainStatements(original), all);
  const later = [];
  for (const road of result.roads) {
    const statement = all[road.index];
    if (statement && !statement.road && statement.text === road.text) statement.road = road.lines;
    else later.push({text: road.text, road: road.lines});
  }
  for (const s of all) s.edited = edited.has(s.text);

  // Past `shown` lines, a block of output shows its first ones, and all of them are in a closed
  // section of their own, which the page lays out only when it is opened: a megabyte of output
  // would take the page most of a second to lay out.
  const shown = 1000;
  const cut = (block) => (block.length > shown ? [...block.slice(0, shown),
    `(and ${block.length - shown} lines more, which "All that it printed" above holds)`] : block);
  const {printed: byStep, stray} = linesOfSteps(steps, lines);
  if (lines.length > shown) {
    view.push(h('details', {class: 'all-output'}, h('summary', {},
        `All that it printed, ${lines.length} lines`), h('pre', {}, lines.join('\n'))));
  }
  if (stray.length) view.push(h('pre', {class: 'stray'}, cut(stray).join('\n')));
  if (edited.size) {
    view.push(h('p', {class: 'edited-legend'}, 'The statements changed or added are marked ',
        h('mark', {class: 'statement edited'}, 'so'), '.'));
  }
  view.push(h('ol', {class: 'steps'}, steps.map((step, i) => stepItem(step, i + 1, {
    out: step.caption === null ? null : cut(byStep[i]), road: figure(step.statements)}))));
  const ending = figure([...rest, ...later]);
  if (ending) {
    view.push(h('div', {class: 'ending'}, h('p', {}, later.length ?
      'The roads of the statements after these, and of those that ran again (in a loop), in ' +
      'the order they ran:' : 'Where main ends, at its closing brace, its locals are ' +
      'destroyed, the last made first:'), ending));
  }
  return view;
}

