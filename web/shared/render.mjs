// How a program's steps and their roads look, for the site build (web/build/html.mjs, a program's
// section of index.html, from its golden roads) and for the page (page/editor/result.js, a run of
// an edited program, from the roads it measured) alike: a run in the page shows as the program's
// own section does, by construction. Each part is a tree of h() nodes, which toHtml() writes as
// HTML and toDom() makes into elements; a string is a text, always written as text.
import {parseRoadLine, roadLineText} from '../../tools/roads.mjs';

/** An element: its tag, its attributes (null or false ones left out) and its children. */
export function h(tag, attributes = {}, ...children) {
  return {tag, attributes, children: children.flat(Infinity).filter((c) =>
    c !== null && c !== undefined && c !== false && c !== '')};
}

export const escapeHtml = (s) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const attributeList = (attributes) => Object.entries(attributes)
    .filter(([, value]) => value !== null && value !== undefined && value !== false);

export function toHtml(node) {
  if (typeof node === 'string') return escapeHtml(node);
  const attributes = attributeList(node.attributes).map(([name, value]) =>
    (value === true ? ` ${name}` : ` ${name}="${escapeHtml(String(value))}"`)).join('');
  return `<${node.tag}${attributes}>${node.children.map(toHtml).join('')}</${node.tag}>`;
}

export function toDom(node, document = globalThis.document) {
  if (typeof node === 'string') return document.createTextNode(node);
  const element = document.createElement(node.tag);
  for (const [name, value] of attributeList(node.attributes)) {
    element.setAttribute(name, value === true ? '' : String(value));
  }
  element.append(...node.children.map((c) => toDom(c, document)));
  return element;
}

// A text with Markdown's code spans in it, as text and code elements.
export const inline = (text) => text.split(/`([^`]+)`/).map((part, i) =>
  (i % 2 ? h('code', {}, part) : part));

// A line of code, a block of its own that wraps under its own indentation (style.css).
export function codeLine(text, children = null, number = undefined) {
  const indent = /^ */.exec(text)[0].length;
  return h('span', {class: 'line', 'data-n': number, style: indent ? `--i:${indent}` : null},
      children ?? text);
}

// A line of a road (tools/roads.mjs's data), the function it calls linked to its definition
// where `links` has one.
export function roadLine(line, links) {
  const text = roadLineText(line);
  const href = line.function !== undefined ? links[line.function] : undefined;
  if (!href) return codeLine(text);
  const rest = roadLineText({...line, depth: 0}).slice(line.function.length);
  return codeLine(text, ['  '.repeat(line.depth), h('a', {href}, line.function), rest]);
}

// The lines of a road as tools/roads writes them, as data.
export const roadLines = (texts) => texts.map(parseRoadLine);

// The mark of a statement: what it does for the value its step shows, and whether it was edited.
const markOf = (s) => [s.prints ? 'prints' : s.makes ? 'makes' : '', s.edited ? 'edited' : '']
    .filter(Boolean).join(' ');

// The most characters of a road's line that fit (style.css) beside its statements, in the three
// fifths of the steps' widest list (72rem less the page's margins) that they leave it at least,
// and beside another road, in half of it: a road whose lines fit is marked "fits-beside" or
// "fits-half", and one that does not is set under its statements, or under the other road, where
// its lines have the list's width.
const fits = {'fits-beside': 70, 'fits-half': 58};

// A figure of the roads of `statements` (those with a road, [{text, road, prints, makes,
// differs}], `road` lines as data), captioned `label`; `kind` classes of its own, `notes`
// paragraphs under it. Null where no statement has a road.
export function roadFigure(statements, {label, links, kind = '', notes = []}) {
  const lines = statements.filter((s) => s.road?.length).flatMap((s) => [
    h('span', {class: ['statement-line', s.prints ? 'prints' : s.makes ? 'makes' : '',
      s.differs ? 'differs' : ''].filter(Boolean).join(' ')}, codeLine(s.text)),
    ...s.road.map((line) => roadLine(line, links)),
  ]);
  if (!lines.length) return null;
  const longest = Math.max(...statements.filter((s) => s.road?.length).flatMap((s) =>
    [s.text, ...s.road.map(roadLineText)]).map((text) => text.length));
  const fitting = Object.entries(fits).filter(([, most]) => longest <= most).map(([name]) => name);
  return h('figure', {class: ['road', kind, ...fitting].filter(Boolean).join(' ')},
      h('figcaption', {}, label), h('pre', {class: 'code'}, h('code', {}, lines)), notes);
}

// The statements of a step, [{text, first, last, prints, makes, edited}] over its `lines`, each
// marked for what it does.
export function statementsBlock(step, number) {
  const starts = new Map(step.statements.map((s) => [s.first, s]));
  const code = [];
  for (let n = 0; n < step.lines.length; ++n) {
    const s = starts.get(n);
    if (!s) {
      code.push(codeLine(step.lines[n]));
      continue;
    }
    const mark = markOf(s);
    code.push(h(mark ? 'mark' : 'span', {class: `statement ${mark}`.trim(),
      'data-statement': s.text}, step.lines.slice(n, s.last + 1).map((l) => codeLine(l))));
    n = s.last;
  }
  return h('pre', {class: 'code statements', role: 'group',
    'aria-label': `The statements of step ${number}`},
      h('code', {}, code));
}

// What a step printed: its caption line, then its values; empty where it has not run yet.
export function printed(number, lines = null) {
  const [caption, ...values] = lines ?? [];
  return h('pre', {class: `out${lines && caption === undefined ? ' missing' : ''}`,
    role: 'group', 'aria-label': `What step ${number} printed`},
  caption === undefined ? [] : [h('span', {class: 'caption'}, caption),
    values.map((v) => `\n${v}`).join('')]);
}

// A step of a program, numbered from 1: what it printed, where it shows a value; its statements,
// with `source` after them (notes, links to the guide); and `road`, its road or roads.
export function stepItem(step, number, {id = null, out = null, source = [], road = null}) {
  const shows = step.caption !== null;
  return h('li', {class: `step${shows ? '' : ' part'}`, id,
    'data-caption': shows ? step.caption : null, 'data-shown': shows ? step.shown : null},
  shows ? printed(number, out) : null,
  h('div', {class: 'source'}, step.after === undefined ? null : h('p', {class: 'added'},
      step.after === null ? 'Added first' : ['Added after ', h('code', {}, step.after)]),
  statementsBlock(step, number), source),
  road);
}

// What a run's status line says: the exit status or why it stopped, then what it wrote.
export function statusSentence({status, failure, out, err}, notes = []) {
  const outcome = failure ? `Failed: ${failure}` : `Exit status ${status}`;
  return `${outcome}; ${out.length} bytes on standard output${err.length ?
    `, ${err.length} on standard error` : ''}${notes.length ? ` (${notes.join('; ')})` : ''}.`;
}

// A transcript's lines, each under the step whose caption comes first in it: {printed, stray},
// `printed` the lines of each step, `stray` those before the first caption.
export function linesOfSteps(steps, lines) {
  const printedLines = steps.map(() => []);
  const stray = [];
  const shows = steps.map((step, i) => (step.caption === null ? -1 : i)).filter((i) => i >= 0);
  let at = -1;
  let next = 0;
  for (const line of lines) {
    if (next < shows.length && line === steps[shows[next]].caption) at = shows[next++];
    (at >= 0 ? printedLines[at] : stray).push(line);
  }
  return {printed: printedLines, stray};
}
