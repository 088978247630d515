// The worker that runs one program built in the page (a module worker, one for each run): the
// program runs on the WASI layer (wasi.mjs), its instrumentation reporting to the tracer
// (tracer.mjs), and what it writes is posted as it comes. Its loops report each round (`tick`,
// web/shared/instrument.mjs), at which the worker posts what the program wrote since the last
// post, and stops it once its time is up: a program stopped in an endless loop has shown all it
// wrote, and its roads so far. client.mjs ends the worker a second later, should a loop that
// reports nothing (a goto's) never end. The messages are web/shared/protocol.mjs's
// runnerMessages.
import {concat} from '../../../shared/bytes.mjs';
import {runnerMessages, timeUp} from '../../../shared/protocol.mjs';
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
    return 'it stopped: abort() was called (a failed assertion, an exception that nothing ' +
      'caught, a noexcept function that threw, or std::abort: standard error says which)';
  }
  if (/out of bounds/.test(message)) return `it crashed: ${message} (a bad pointer or subscript)`;
  if (error instanceof RangeError || /call stack/i.test(message)) {
    return `it crashed: ${message} (a recursion too deep)`;
  }
  return `it stopped: ${message}`;
}

// What a hook throws to stop the program (its time or output is up, a null this) unwinds through
// the program's frames, whose handlers and cleanups may catch it, as may the runtime's entry,
// which hands what leaves main to std::terminate: so the first is kept, each of those hooks throws
// it again once it is, and the run ended as it says, whatever the program did after.
let stop = null;
const keeping = (hook) => (...args) => {
  if (stop) throw stop;
  try {
    return hook(...args);
  } catch (e) {
    stop = e;
    throw e;
  }
};

self.onmessage = async ({data: {program, main, files, units, statements, limits}}) => {
  const started = performance.now();
  postedAt = started;
  const module = await WebAssembly.compile(program);
  const tracer = new Tracer({statements, names: functionNames(module), main, files, units,
    lines: limits.roads});
  const system = wasi(module, {write, limit: limits.output});
  const hooks = tracer.imports();
  const imports = {
    wasi_snapshot_preview1: {...system.imports, ...(system.imports.fd_write &&
      {fd_write: keeping(system.imports.fd_write)})},
    opdemo: {...hooks, arg_ptr: keeping(hooks.arg_ptr),
      tick: keeping(ticks(started + limits.seconds * 1000))},
  };
  const instance = await WebAssembly.instantiate(module, imports);
  system.attach(instance);
  tracer.attach(instance);
  let status = null;
  let stopped = null;
  let error = null;
  try {
    instance.exports._start();
  } catch (e) {
    error = e;
  }
  // A proc_exit returns, and the C library's _Exit then traps: the WASI layer keeps its status.
  const end = stop ?? system.ended() ?? error;
  if (end instanceof Exit && end.reason === 'output') {
    stopped = `it was stopped: it wrote more than ${limits.output} bytes, the most this page takes`;
  } else if (end instanceof Exit && end.reason === 'time') {
    stopped = timeUp(limits.seconds);
  } else if (end instanceof Exit) {
    status = end.code;
  } else if (end) {
    stopped = failure(end);
  } else {
    status = 0;
  }
  flush();
  self.postMessage(runnerMessages.done({status, failure: stopped, ...tracer.result(),
    traceError: tracer.error, seconds: (performance.now() - started) / 1000}));
};
