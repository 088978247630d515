// web/shared/instrument.mjs on the IR that the page's clang made of fixtures/small.cpp (at -O0,
// with -g, as web/shared/toolchain.mjs compiles): the hooks each function calls, in order, with
// what they report, and the types the module declares; and of fixtures/eh.cpp, a throw, a catch, a
// cleanup and a noexcept function: the hooks in handlers and cleanups, and the pad of terminate,
// rewritten so that the page's clang still compiles the IR, whose bundle OPDEMO_EDITOR_NPM's
// folder holds.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {mainStatements} from '../../../tools/statements.mjs';
import {instrument} from '../../shared/instrument.mjs';

const fixture = (name) => fs.readFileSync(new URL(`fixtures/${name}`, import.meta.url), 'utf8');

// The hooks of each function of `text`, by the function's symbol: [hook, what it reports], a
// description decoded from its constant, `main` for enter's third argument, and for `line` and
// `statement` their numbers; `ret` and `call` where the function returns and calls another.
function hooks(text) {
  const constants = new Map([...text.matchAll(/^(@__opdemo\.s\d+) = .*c"(.*)\\00"$/gm)]
      .map(([, name, body]) => [name, JSON.parse(body.replace(/\\([0-9A-F]{2})/g,
        (whole, hex) => String.fromCharCode(parseInt(hex, 16))))]));
  const found = {};
  let current = null;
  for (const line of text.split('\n')) {
    const head = /^define .*?@(\S+?)\(/.exec(line);
    if (head) current = found[head[1]] = [];
    else if (line === '}') current = null;
    if (!current) continue;
    const hook = /call void @__opdemo_(\w+)\((.*)\)$/.exec(line);
    if (hook) {
      const [name, args] = [hook[1], hook[2]];
      const constant = /@__opdemo\.s\d+/.exec(args)?.[0];
      current.push([name, constant ? constants.get(constant) : name === 'enter' ?
        {main: args.endsWith('i32 1')} : /^i32 (\d+)$/.test(args) ? Number(args.slice(4)) : null]);
    } else if (/^ {2}ret /.test(line)) {
      current.push(['ret', null]);
    } else if (/^ {2}(?:%\S+ = )?call \S+ @_Z/.test(line)) {
      current.push(['call', null]);
    }
  }
  return found;
}

test('each function reports its entry, parameters, locals and leaving; main its statements', () => {
  const statements = mainStatements(fixture('small.cpp'));
  const {text, types, locals} = instrument(fixture('small.ll'), statements);
  const vec = {kind: 'struct', type: 'Vec', fields: [['x', 'i32', 0], ['y', 'f64', 8]],
    vector: null};
  assert.deepEqual(hooks(text), {
    main: [
      ['enter', {main: true}],
      ['local', {name: 'a', ...vec, line: 8, block: 0, depth: 0}],
      // b is in a block of its own, which opens on line 9.
      ['local', {name: 'b', ...vec, line: 10, block: 9, depth: 1}],
      ['local', {name: 'same', kind: 'bool', type: 'bool', line: 12, block: 0, depth: 0}],
      ['entered', null],
      // The block's braces run nothing: no statement starts there.
      ['statement', 0],
      ['statement', 2],
      ['line', 10],
      ['call', null],
      ['statement', 4],
      ['statement', 5],
      ['leave', null],
      ['ret', null],
    ],
    _ZNK3VecplERKS_: [
      ['enter', {main: false}],
      ['arg_ptr', {name: 'this', kind: 'pointer'}],
      ['arg_ptr', {name: 'p', kind: 'ref'}],
      ['entered', null],
      ['leave', null],
      ['ret', null],
    ],
  });
  assert.deepEqual(types, [{name: 'Vec', file: 'src/small.cpp'}]);
  assert.deepEqual(locals, []);
  // The module declares each hook once, as an import of "opdemo".
  for (const hook of ['enter', 'arg_ptr', 'local', 'entered', 'leave', 'line', 'statement']) {
    assert.match(text, new RegExp(`^declare void @__opdemo_${hook}\\(.*"wasm-import-module"=` +
      `"opdemo" "wasm-import-name"="${hook}"$`, 'm'));
  }
});

test('a module without main reports no statement, and its IR is kept but for the hooks', () => {
  const ir = fixture('small.ll');
  const {text} = instrument(ir);
  assert.ok(!/__opdemo_statement\(i32/.test(text.split('declare void')[0]));
  const kept = text.split('\n').filter((l) => !/__opdemo/.test(l));
  for (const line of ir.split('\n')) assert.ok(kept.includes(line), line);
});

// The text of a function of `text`, from its head to its closing brace.
const functionText = (text, symbol) => {
  const from = text.search(new RegExp(`^define .*@${symbol}\\(`, 'm'));
  return text.slice(from, text.indexOf('\n}\n', from));
};

test('handlers and cleanups report unwinding, each hook in one names it, terminate gets the ' +
     'exception', async () => {
  const {text} = instrument(fixture('eh.ll'), mainStatements(fixture('eh.cpp')));
  const main = functionText(text, 'main');
  // Each pad reports, before anything it calls, that unwinding reached main's frame.
  const pads = [...main.matchAll(/^ {2}(%\d+) = (?:catchpad|cleanuppad) within .*\n((?:.*\n)*?)/gm)];
  assert.equal(pads.length, 3);
  for (const [, token] of pads) {
    assert.match(main, new RegExp(`call void @__opdemo_unwound\\(ptr @main, ptr %__opdemo\\.\\d+\\) ` +
      `\\[ "funclet"\\(token \\${token}\\) \\]`));
  }
  // The handler's blocks, the catch and those it reaches, name its catchpad in every hook; the
  // blocks outside funclets name none.
  const handler = /^ {2}(%\d+) = catchpad/m.exec(main)[1];
  const catchBlock = main.slice(main.indexOf('\ncatch:'), main.indexOf('\ncatchret.dest:'));
  const hooks = [...catchBlock.matchAll(/call void @__opdemo_\w+\(.*$/gm)].map((m) => m[0]);
  assert.ok(hooks.some((h) => h.startsWith('call void @__opdemo_statement')), catchBlock);
  for (const hook of hooks) assert.ok(hook.endsWith(`[ "funclet"(token ${handler}) ]`), hook);
  const outside = main.slice(0, main.indexOf('\nehcleanup:')) +
    main.slice(main.indexOf('\ntry.cont:'), main.indexOf('\nehcleanup7:'));
  assert.doesNotMatch(outside, /__opdemo_.*funclet/);
  // The pad of terminate in the noexcept function catches the exception and hands it on.
  const promised = functionText(text, '_Z8promisedv');
  assert.match(promised, /^ {2}%\d+ = catchswitch within none \[label %[\w.]+\] unwind to caller/m);
  assert.match(promised, /call void @__opdemo_terminate\(ptr %[\w.]+\) \[ "funclet"\(token %[\w.]+\) \]/);
  assert.doesNotMatch(promised, /@_ZSt9terminatev/);

  // The page's clang takes the IR: its verifier holds every funclet and pad to the rules.
  const npm = process.env.OPDEMO_EDITOR_NPM;
  if (!npm) throw new Error('OPDEMO_EDITOR_NPM names no folder of the editor\'s npm packages');
  const clang = await import(pathToFileURL(path.join(npm,
      'node_modules/@yowasp/clang/gen/bundle.js')).href);
  let messages = '';
  const out = await clang.runClang(['clang++', '-fwasm-exceptions', '-c', 'eh.ll', '-o', 'eh.o'],
      {'eh.ll': text}, {stderr: (b) => {
        if (b) messages += new TextDecoder().decode(b);
      }, fetchProgress: () => {}});
  assert.ok(out['eh.o']?.length > 0, messages);
});
