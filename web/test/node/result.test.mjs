// web/page/editor/result.mjs: a run of an edited program as the page shows it, its roads put at
// their statements by where they ran, with @lezer/cpp from the editor's npm packages, whose
// folder OPDEMO_EDITOR_NPM names.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {test} from 'node:test';

import {resultView} from '../../page/editor/result.mjs';
import {runResult} from '../../shared/protocol.mjs';
import {toHtml} from '../../shared/render.mjs';

const npm = process.env.OPDEMO_EDITOR_NPM;
if (!npm) throw new Error('OPDEMO_EDITOR_NPM names no folder of the editor\'s npm packages');
const {parser} = createRequire(`${npm}/`)('@lezer/cpp');

const original = `int main() {
  M a(1);
  M b(2);
  a.show(caption("A"));
  return 0;
}
`;
const edited = `int main() {
  M a(1);
  M b(2);
  M g = (a + b) * (a - b);
  for (int i = 0; i < 2; ++i) {
    a += b;
  }
  a.show(caption("A"));
  return 0;
}
`;
const call = (fn, ...args) => ({depth: 1, function: fn, args});
const text = (nodes) => nodes.map((n) => toHtml(n)).join('')
    .replace(/<[^>]*>/g, '').replace(/&quot;/g, '"').replace(/&amp;/g, '&');

test('a run: its output under its steps, its roads at their statements, its edits marked', () => {
  const out = new TextEncoder().encode('before\nA\n1 \n');
  const result = runResult({status: 0, out, err: new TextEncoder().encode('warned\n'), cut: true,
    roads: [
      {text: 'M a(1);', index: 0, lines: [call('M::M(short)', ['this', 'a'])]},
      {text: 'M g = (a + b) * (a - b);', index: 2, lines: [call('M::operator+(M const&) const')]},
      {text: 'a += b;', index: 4, lines: [call('M::operator+=(M const&)', ['this', 'a'])]},
      {text: 'a += b;', index: 4, lines: [call('M::operator+=(M const&)', ['this', 'a'])]},
      {text: 'a.show(caption("A"));', index: 6, lines: [call('M::show() const')]},
    ]});
  const view = resultView({result, source: edited, original, label: ['The road'], links: {},
    parser});
  const html = view.map((n) => toHtml(n)).join('');
  assert.match(text(view.slice(0, 1)), new RegExp('^Exit status 0; 12 bytes on standard ' +
    'output, 7 on standard error \\(the roads were cut short'));
  assert.ok(html.includes('<pre class="stderr" role="group" aria-label="Standard error">' +
    'warned\n</pre>'));
  assert.match(html, /<pre class="stray">before<\/pre>/);
  // The statements that the edit added are marked, and no other.
  const marked = [...html.matchAll(/class="statement[^"]*edited[^"]*" data-statement="([^"]*)"/g)]
      .map((m) => m[1]);
  assert.deepEqual(marked, ['M g = (a + b) * (a - b);', 'for (int i = 0; i &lt; 2; ++i) {',
    'a += b;', '}']);
  // The step's caption and what it printed; the loop's second run of a += b after the steps.
  assert.match(html, /<span class="caption">A<\/span>\n1 <\/pre>/);
  const ending = text(view.slice(-1));
  assert.match(ending, /ran again \(in a loop\)/);
  assert.match(ending, /a \+= b;  M::operator\+=\(M const&\)  this=a/);
  // Where the language leaves the order to the compiler, the page says so.
  assert.ok(text(view).includes('the language leaves to the compiler which of the operands of ' +
    '*, (a + b) or (a - b), runs first'));
  assert.equal((html.match(/class="order-note"/g) ?? []).length, 1);
});

test('a run that stopped, or whose main has no steps to read, shows what it has', () => {
  const stopped = resultView({result: runResult({failure: 'it was stopped after 5 s'}),
    source: 'int main() {', original, label: [], links: {}, parser});
  assert.match(text(stopped), /^Failed: it was stopped after 5 s; 0 bytes on standard output\./);
});
