// The worker that runs one program built in the page (a module worker, one for each run, which
// client.mjs ends when its time is up): the program runs on the WASI layer (wasi.mjs), its
// instrumentation reporting to the tracer (tracer.mjs), and what it writes is posted as it comes,
// so that a program stopped in an endless loop has shown what it wrote. The messages are those of
// web/shared/protocol.mjs's runnerMessages.
import {concat} from '../../../shared/bytes.mjs';
import {runnerMessages} from '../../../shared/protocol.mjs';
import {functionNames} from './module-names.mjs';
import {Tracer} from './tracer.mjs';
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

// What a trap of the program means, for the page to say.
function failure(error) {
  const message = error?.message ?? String(error);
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

self.onmessage = async ({data: {program, main, files, units, statements, limits}}) => {
  const started = performance.now();
  postedAt = started;
  const module = await WebAssembly.compile(program);
  const tracer = new Tracer({statements, names: functionNames(module), main, files, units,
    lines: limits.roads});
  const system = wasi(module, {write, limit: limits.output});
  const instance = await WebAssembly.instantiate(module,
      {wasi_snapshot_preview1: system.imports, opdemo: tracer.imports()});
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
  // How the program ended, as the WASI layer kept it, whatever the program did after.
  const end = system.ended() ?? (error instanceof Exit ? error : null);
  if (end?.reason === 'output') {
    stopped = `it was stopped: it wrote more than ${limits.output} bytes, the most this page takes`;
  } else if (end) {
    status = end.code;
  } else if (error) {
    stopped = failure(error);
  } else {
    status = 0;
  }
  flush();
  self.postMessage(runnerMessages.done({status, failure: stopped, ...tracer.result(),
    traceError: tracer.error, seconds: (performance.now() - started) / 1000}));
};
