// web/shared/render.mjs, which renders a program's steps and roads for the site and the page:
// what it writes as HTML and makes into elements, and the parts it makes them of.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  codeLine, h, linesOfSteps, printed, roadFigure, roadLine, statementsBlock, statusSentence,
  stepItem, toDom, toHtml,
} from '../../shared/render.mjs';

test('text and attributes are written as text, whatever they hold', () => {
  assert.equal(toHtml(h('p', {title: '"<x>&', hidden: true, id: null, class: false},
      '<script>alert(1)</script> & ', h('b', {}, '\'b\''), null, '')),
  '<p title="&quot;&lt;x&gt;&amp;" hidden>&lt;script&gt;alert(1)&lt;/script&gt; &amp; ' +
      '<b>\'b\'</b></p>');
  // The elements a page makes: a text is a text node, never parsed.
  const made = [];
  const document = {
    createTextNode: (text) => ({text}),
    createElement: (tag) => {
      const e = {tag, attributes: {}, children: [], setAttribute: (n, v) => {
        e.attributes[n] = v;
      }, append: (...c) => e.children.push(...c)};
      made.push(e);
      return e;
    },
  };
  const element = toDom(h('pre', {class: 'out', hidden: true}, '<b>', h('span', {}, 'x')),
      document);
  assert.deepEqual(element.attributes, {class: 'out', hidden: ''});
  assert.deepEqual(element.children[0], {text: '<b>'});
  assert.equal(element.children[1].tag, 'span');
});

test('a line of code keeps its indentation, and a road\'s function links to its definition', () => {
  assert.equal(toHtml(codeLine('    x;')), '<span class="line" style="--i:4">    x;</span>');
  assert.equal(toHtml(codeLine('x;', null, 7)), '<span class="line" data-n="7">x;</span>');
  const line = {depth: 2, function: 'Matrix::~Matrix()', args: [['this', 'temporary 1']]};
  assert.equal(toHtml(roadLine(line, {'Matrix::~Matrix()': 'code.html#d'})),
      '<span class="line" style="--i:4">    <a href="code.html#d">Matrix::~Matrix()</a>' +
      '  this=temporary 1</span>');
  assert.equal(toHtml(roadLine(line, {})),
      '<span class="line" style="--i:4">    Matrix::~Matrix()  this=temporary 1</span>');
  assert.equal(toHtml(roadLine({depth: 1, text: 'afterwards p = (1, 2)'}, {})),
      '<span class="line" style="--i:2">  afterwards p = (1, 2)</span>');
});

test('a step: its statements marked for what they do, what it printed, and its road', () => {
  const step = {caption: 'C=B+A', shown: 'c', lines: ['Matrix c = b', '  + a;', 'c.show(x);'],
    statements: [{text: 'Matrix c = b + a;', first: 0, last: 1, makes: true, edited: true,
      road: [{depth: 1, function: 'f()', args: []}]},
    {text: 'c.show(x);', first: 2, last: 2, prints: true}]};
  const html = toHtml(statementsBlock(step, 3));
  assert.ok(html.startsWith('<pre class="code statements" role="group" aria-label="The ' +
    'statements of step 3">'), html);
  assert.ok(html.includes('<mark class="statement makes edited" data-statement="Matrix c = b + ' +
    'a;"><span class="line">Matrix c = b</span><span class="line" style="--i:2">  + a;</span>' +
    '</mark>'), html);
  assert.match(html, /<mark class="statement prints" data-statement="c.show\(x\);">/);
  assert.equal(toHtml(printed(3, ['C=B+A', '3 2 ', '4 7 '])), '<pre class="out" role="group" ' +
    'aria-label=' +
    '"What step 3 printed"><span class="caption">C=B+A</span>\n3 2 \n4 7 </pre>');
  assert.equal(toHtml(printed(3, [])), '<pre class="out missing" role="group" ' +
    'aria-label="What step 3 ' +
    'printed"></pre>');
  assert.equal(toHtml(printed(3)), '<pre class="out" role="group" aria-label="What step 3 ' +
    'printed"></pre>');
  const figure = roadFigure(step.statements, {label: 'The road', links: {}});
  assert.equal(toHtml(figure), '<figure class="road fits-beside fits-half"><figcaption>The road</figcaption><pre ' +
    'class="code"><code><span class="statement-line makes"><span class="line">Matrix c = b + a;' +
    '</span></span><span class="line" style="--i:2">  f()</span></code></pre></figure>');
  assert.equal(roadFigure([{text: 'x;'}], {label: '', links: {}}), null);
  const item = toHtml(stepItem(step, 3, {id: 'p-3', road: figure}));
  assert.match(item, /^<li class="step" id="p-3" data-caption="C=B\+A" data-shown="c">/);
  assert.match(toHtml(stepItem({...step, caption: null}, 1, {})), /^<li class="step part">/);
});

test('the status of a run, and its lines under the steps whose captions they follow', () => {
  const bytes = (n) => new Uint8Array(n);
  assert.equal(statusSentence({status: 0, failure: null, out: bytes(5), err: bytes(0)}),
      'Exit status 0; 5 bytes on standard output.');
  assert.equal(statusSentence({status: null, failure: 'it crashed', out: bytes(0), err: bytes(2)},
      ['a note', 'another']), 'Failed: it crashed; 0 bytes on standard output, 2 on standard ' +
      'error (a note; another).');
  const steps = [{caption: 'A'}, {caption: null}, {caption: 'B'}, {caption: 'A'}];
  assert.deepEqual(linesOfSteps(steps, ['x', 'A', '1', 'B', 'A', '2', 'A']), {
    printed: [['A', '1'], [], ['B'], ['A', '2', 'A']], stray: ['x']});
});
