// The little of WASI preview 1 that a program built in the page needs: standard output and error
// as bytes, no input, no arguments but its name, no environment, no files, a clock and random
// bytes. Every other call answers ENOSYS. Standard output and error are terminals to the
// program, so that the C library writes them line by line and the page sees each line as it is
// written.

const ERRNO = {success: 0, badf: 8, inval: 28, nosys: 52, spipe: 70};

// The program called proc_exit(code), or the layer stopped it (`reason`: "output", past the
// limit of its output), by throwing this. A proc_exit does not throw, which would unwind through
// the program's frames and run the destructors of their cleanups: it keeps the status, which
// ended() gives, and returns; the C library's _Exit then traps, running no destructor of the
// frames it leaves, as a native exit() runs none.
export class Exit extends Error {
  constructor(code, reason = null) {
    super(reason ? `stopped: ${reason}` : `exit ${code}`);
    this.code = code;
    this.reason = reason;
  }
}

// The imports of wasi_snapshot_preview1 for a module that `module` lists. `write(fd, bytes)`
// takes what the program writes to standard output (1) and standard error (2); `limit` is the
// most bytes they may take together. Call attach(instance) once instantiated; ended() gives the
// Exit of the program's proc_exit, or null.
export function wasi(module, {name = 'main', write, limit = 1 << 20}) {
  let memory = null;
  let written = 0;
  let end = null;
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);
  const argument = new TextEncoder().encode(`${name}\0`);
  const calls = {
    args_sizes_get(count, size) {
      view().setUint32(count, 1, true);
      view().setUint32(size, argument.length, true);
      return ERRNO.success;
    },
    args_get(pointers, buffer) {
      view().setUint32(pointers, buffer, true);
      bytes().set(argument, buffer);
      return ERRNO.success;
    },
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return ERRNO.success;
    },
    environ_get: () => ERRNO.success,
    fd_write(fd, iovs, count, done) {
      if (fd !== 1 && fd !== 2) return ERRNO.badf;
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = view().getUint32(iovs + 8 * i, true);
        const length = view().getUint32(iovs + 8 * i + 4, true);
        if (written + length > limit) {
          write(fd, bytes().slice(base, base + Math.max(0, limit - written)));
          throw new Exit(null, 'output');
        }
        written += length;
        total += length;
        write(fd, bytes().slice(base, base + length));
      }
      view().setUint32(done, total, true);
      return ERRNO.success;
    },
    fd_read(fd, iovs, count, done) {
      if (fd !== 0) return ERRNO.badf;
      view().setUint32(done, 0, true);
      return ERRNO.success;
    },
    fd_close: (fd) => (fd <= 2 ? ERRNO.success : ERRNO.badf),
    fd_seek: (fd) => (fd <= 2 ? ERRNO.spipe : ERRNO.badf),
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return ERRNO.badf;
      const v = view();
      v.setUint8(stat, 2);  // a character device: a terminal
      v.setUint16(stat + 2, 0, true);
      v.setBigUint64(stat + 8, fd === 0 ? 2n : 64n, true);  // the right to read, or to write
      v.setBigUint64(stat + 16, 0n, true);
      return ERRNO.success;
    },
    fd_prestat_get: () => ERRNO.badf,
    proc_exit(code) {
      end ??= new Exit(code);
    },
    clock_time_get(id, precision, time) {
      const now = id === 0 ? BigInt(Date.now()) * 1000000n :
        BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(time, now, true);
      return ERRNO.success;
    },
    random_get(buffer, length) {
      crypto.getRandomValues(bytes().subarray(buffer, buffer + length));
      return ERRNO.success;
    },
    sched_yield: () => ERRNO.success,
  };
  const imports = {};
  for (const {module: from, name: call} of WebAssembly.Module.imports(module)) {
    if (from === 'wasi_snapshot_preview1') imports[call] = calls[call] ?? (() => ERRNO.nosys);
  }
  return {
    imports,
    attach(instance) {
      memory = instance.exports.memory;
    },
    ended: () => end,
  };
}
