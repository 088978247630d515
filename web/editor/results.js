// What the editor shows of a run of an edited main, as the page shows the programs' own: the
// exit status, standard error, and main's steps (tools/statements.mjs reads them from the
// edited source), each with what it printed, decoded from code page 866, its statements, the
// edited ones marked, and the road that the page measured. Everything the program wrote, and
// every name in a road, goes into the page as text.
import {unsequencedIn} from './order.mjs';
import {cp866, mainStatements, mainSteps, readRoads} from './statements.mjs';

// An element with its attributes (`text` its text) and children, for the editor too.
export function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'text') e.textContent = value;
    else e.setAttribute(name, value);
  }
  e.append(...children);
  return e;
}

// A line of code, wrapped under its own indentation as the page's are (style.css).
function codeLine(text, ...children) {
  const indent = /^ */.exec(text)[0].length;
  const line = element('span', {class: 'line', ...(indent ? {style: `--i:${indent}`} : {})});
  line.append(...(children.length ? children : [text]));
  return line;
}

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

// A road's lines, each function that the sources define linked to its definition.
function roadLines(lines, links) {
  return lines.map((line) => {
    const match = /^( *)(.+?)((?: {2}.*)?)$/.exec(line);
    const href = match && links[match[2]];
    if (!href) return codeLine(line);
    return codeLine(line, match[1], element('a', {href, text: match[2]}), match[3]);
  });
}

// Where the road of a statement may differ in another compiler's build: what the statement
// leaves to the compiler (order.mjs).
function orderNote(statement, libraryOrders) {
  if (libraryOrders.includes(statement.text)) {
    return element('p', {class: 'order-note'}, 'In ', element('code', {text: statement.text}),
        ' the standard library destroys two objects or more, in an order of its own: libc++, ' +
        'this page\'s, destroys a vector\'s elements from the last, where libstdc++, which g++ ' +
        'usually builds with natively, destroys them from the first; gdb\'s road may have these ' +
        'destructors in another order.');
  }
  const found = unsequencedIn(statement.text);
  if (!found) return null;
  const [a, b] = found.operands;
  return element('p', {class: 'order-note'}, 'In ', element('code', {text: statement.text}),
      ` the language leaves to the compiler which of ${found.what}, `, element('code', {text: a}),
      ' or ', element('code', {text: b}), ', runs first. This road is clang\'s; in a build by ' +
      'g++, which tools/roads usually traces under gdb, the same calls may come in the other ' +
      'order.');
}

function roadFigure(statements, label, links, libraryOrders) {
  const withRoads = statements.filter((s) => s.road);
  const lines = withRoads.flatMap((s) => [
    element('span', {class: 'statement-line'}, codeLine(s.text)),
    ...roadLines(s.road, links),
  ]);
  if (!lines.length) return null;
  const notes = withRoads.map((s) => orderNote(s, libraryOrders)).filter(Boolean);
  return element('figure', {class: 'road measured-here'}, element('figcaption', {}, ...label()),
      element('pre', {class: 'code'}, element('code', {}, ...lines)), ...notes);
}

// Shows in `container` the run `result` of `source`: {status, failure, out, err, roads, cut,
// traceError, libraryOrders}, libraryOrders (where the run gave them) the statements in which the
// standard library destroyed objects in an order of its own; `original` is the program's own
// main, `label` makes a road's caption.
export function showResult(container, {source, original, result, links, label}) {
  container.replaceChildren();
  const lines = cp866.decode(result.out).split('\n');
  if (lines.at(-1) === '') lines.pop();
  const notes = [];
  if (result.cut) notes.push('the roads were cut short: they had grown too long to show');
  if (result.traceError) notes.push(`the roads stopped: ${result.traceError}`);
  const outcome = result.failure ? `Failed: ${result.failure}` : `Exit status ${result.status}`;
  container.append(element('p', {class: 'result'}, element('span', {class: 'status',
    text: `${outcome}; ${result.out.length} bytes on standard output${result.err.length ?
      `, ${result.err.length} on standard error` : ''}${notes.length ? ` (${notes.join('; ')})` :
      ''}.`})));
  if (result.err.length) {
    container.append(element('pre', {class: 'stderr', 'aria-label': 'Standard error',
      text: cp866.decode(result.err)}));
  }

  // A run that wrote no road, or that was stopped, has the roads '', which are no statement.
  const roads = result.roads ? readRoads(result.roads, 'the roads') : [];
  let steps;
  let rest;
  try {
    ({steps, rest} = mainSteps(source, 'main'));
  } catch {
    // A main whose steps cannot be read shows what it printed and its roads as they are.
    container.append(element('pre', {class: 'out'}, lines.join('\n')));
    const figure = roadFigure(roads, label, links, result.libraryOrders ?? []);
    if (figure) container.append(figure);
    return;
  }
  // The steps' statements and the ending's are all of main's.
  const all = [...steps.flatMap((step) => step.statements), ...rest];
  const edited = editedStatements(mainStatements(original), all);
  let next = 0;
  for (const s of all) {
    if (next < roads.length && roads[next].text === s.text) s.road = roads[next++].road;
  }

  // Each line of output under the step whose caption comes before it.
  const printed = steps.map(() => []);
  const stray = [];
  let at = -1;
  const shows = steps.map((step, i) => (step.caption === null ? -1 : i)).filter((i) => i >= 0);
  let nextShow = 0;
  for (const line of lines) {
    if (nextShow < shows.length && line === steps[shows[nextShow]].caption) {
      at = shows[nextShow++];
    }
    (at >= 0 ? printed[at] : stray).push(line);
  }
  if (stray.length) container.append(element('pre', {class: 'stray', text: stray.join('\n')}));
  if (edited.size) {
    container.append(element('p', {class: 'edited-legend'}, 'The statements changed or added ' +
        'are marked ', element('mark', {class: 'statement edited', text: 'so'}), '.'));
  }

  const list = element('ol', {class: 'steps'});
  steps.forEach((step, i) => {
    const code = element('code');
    const starts = new Map(step.statements.map((s) => [s.first, s]));
    for (let n = 0; n < step.lines.length; ++n) {
      const s = starts.get(n);
      if (!s) {
        code.append(codeLine(step.lines[n]));
        continue;
      }
      const kind = [s.prints ? 'prints' : s.makes ? 'makes' : '', edited.has(s.text) ? 'edited' :
        ''].filter(Boolean).join(' ');
      code.append(element(kind ? 'mark' : 'span', {class: `statement ${kind}`.trim()},
          ...step.lines.slice(n, s.last + 1).map((l) => codeLine(l))));
      n = s.last;
    }
    const item = element('li', {class: `step${step.caption === null ? ' part' : ''}`});
    if (step.caption !== null) {
      const [caption, ...values] = printed[i];
      const out = element('pre', {class: `out${caption === undefined ? ' missing' : ''}`});
      if (caption !== undefined) {
        out.append(element('span', {class: 'caption', text: caption}),
            values.map((v) => `\n${v}`).join(''));
      }
      item.append(out);
    }
    item.append(element('div', {class: 'source'}, element('pre', {class: 'code statements'},
        code)));
    const figure = roadFigure(step.statements, label, links, result.libraryOrders ?? []);
    if (figure) item.append(figure);
    list.append(item);
  });
  container.append(list);
  const ending = [...rest.filter((s) => s.road), ...roads.slice(next)];
  const figure = roadFigure(ending, label, links, result.libraryOrders ?? []);
  if (figure) {
    container.append(element('div', {class: 'ending'}, element('p', {text: next < roads.length ?
      'The roads of the statements after these, and of those that ran again (in a loop), in ' +
      'the order they ran:' : 'Where main ends, at its closing brace, its locals are destroyed, ' +
      'the last made first:'}), figure));
  }
}
