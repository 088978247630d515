// The worker that runs one program built in the page (a module worker, one for each run): the
// program runs on the WASI layer (wasi.mjs), its instrumentation reporting to the tracer
// (tracer.mjs), and what it writes is posted as it comes. Its loops report each round (`tick`,
// web/shared/instrument.mjs), at which the worker posts what the program wrote since the last
// post, and stops it once its time is up: a program stopped in an endless loop has shown all it
// wrote, and its roads so far. client.mjs ends the worker a second later, should a loop that
// reports nothing (a goto's) never end. The messages are web/shared/protocol.mjs's
// runnerMessages.
import {concat} from '../../../shared/bytes.mjs';
import {runnerMessages} from '../../../shared/protocol.mjs';
import {functionNames} from './module-names.mjs';
import {NullThis, Tracer} from './tracer.mjs';
import {Exit, wasi} from './wasi.mjs';

const pending = {1: [], 2: []};
let pendingBytes = 0;
let postedAt = 0;

function flush() {
  for (const fd of [1, 2]) {
    if (!pending[fd].length) continue;
    const bytes = concat(pending[fd]);
    pending[fd] = [];
    self.postMessage(runnerMessages.output(fd, bytes), [bytes.buffer]);
  }
  pendingBytes = 0;
  postedAt = performance.now();
}

function write(fd, bytes) {
  pending[fd].push(bytes);
  pendingBytes += bytes.length;
  if (pendingBytes > 4096 || performance.now() - postedAt > 100) flush();
}

// A loop went round again: every 1024th round, what it wrote is posted where it waited 100 ms,
// and the program is stopped once its time is up.
function ticks(deadline) {
  let rounds = 0;
  return () => {
    if (++rounds & 1023) return;
    const now = performance.now();
    if (pendingBytes && now - postedAt > 100) flush();
    if (now > deadline) throw new Exit(null, 'time');
  };
}

// What a trap of the program means, for the page to say.
function failure(error) {
  const message = error?.message ?? String(error);
  if (error instanceof NullThis) {
    return `it stopped: ${error.function} was called on a null pointer, whose object is none: ` +
      'undefined behaviour, which a native build would most likely crash on';
  }
  if (/unreachable/.test(message)) {
    return 'it stopped: abort() was called (a failed assertion, a throw or std::abort: ' +
      'standard error says which)';
  }
  if (/out of bounds/.test(message)) return `it crashed: ${message} (a bad pointer or subscript)`;
  if (error instanceof RangeError || /call stack/i.test(message)) {
    return `it crashed: ${message} (a recursion too deep)`;
  }
  return `it stopped: ${message}`;
}

self.onmessage = async ({data: {program, main, files, units, statements, limits}}) => {
  const started = performance.now();
  postedAt = started;
  const module = await WebAssembly.compile(program);
  const tracer = new Tracer({statements, names: functionNames(module), main, files, units,
    lines: limits.roads});
  const system = wasi(module, {write, limit: limits.output});
  const instance = await WebAssembly.instantiate(module, {wasi_snapshot_preview1: system.imports,
    opdemo: {...tracer.imports(), tick: ticks(started + limits.seconds * 1000)}});
  system.attach(instance);
  tracer.attach(instance);
  let status = null;
  let stopped = null;
  try {
    instance.exports._start();
    status = 0;
  } catch (e) {
    if (e instanceof Exit && e.reason === 'output') {
      stopped = `it was stopped: it wrote more than ${limits.output} bytes, the most this page takes`;
    } else if (e instanceof Exit && e.reason === 'time') {
      stopped = `it was stopped after ${limits.seconds} s, still running: a loop that never ends?`;
    } else if (e instanceof Exit) {
      status = e.code;
    } else {
      stopped = failure(e);
    }
  }
  flush();
  self.postMessage(runnerMessages.done({status, failure: stopped, ...tracer.result(),
    traceError: tracer.error, seconds: (performance.now() - started) / 1000}));
};
