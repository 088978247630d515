// Prepended to every program built for WebAssembly (cmake/toolchains/wasm.cmake).
//
// Emscripten's own standard output decodes each line as UTF-8, which mangles the code page 866
// captions. Given byte-wise Module.stdout and Module.stderr instead, it writes the bytes as they
// are, to devices that are not terminals.
//
// In a browser's worker, whoever loads the program sets those two first, and this does nothing.
// Under node, each write of the C library (which Emscripten does not buffer) goes to the process's
// own file descriptor in one piece, and a write that fails fails with node's error (ENOSPC on a
// full disk), as natively. The program also sees the process's environment.
if (typeof process === 'object' && typeof process.versions === 'object' &&
    typeof process.versions.node === 'string' && !Module['stdout']) {
  const fs = require('fs');
  // The errors a write can meet, as the C library numbers them (WASI's numbers; an optimized
  // build keeps no table of them).
  const errno = {EAGAIN: 6, EBADF: 8, EDQUOT: 19, EFBIG: 22, EIO: 29, ENOSPC: 51, EPIPE: 64};
  Module['stdout'] = Module['stderr'] = () => {
    throw new Error('wasm-stdio.js: a standard stream was written before it was set up');
  };
  // After the tasks already there, such as loading files built into the program.
  Module['preRun'] = [].concat(Module['preRun'] || [], () => {
    if (typeof ENV === 'object') Object.assign(ENV, process.env);
  });
  Module['onRuntimeInitialized'] = () => {
    for (const fd of [1, 2]) {
      // The operations of the stream's device, which every copy of the stream (dup2) shares.
      FS.getStream(fd).stream_ops.write = (stream, buffer, offset, length) => {
        try {
          for (let done = 0; done < length;) {
            done += fs.writeSync(fd, buffer, offset + done, length - done);
          }
        } catch (e) {
          throw new FS.ErrnoError(errno[e.code] ?? errno.EIO);
        }
        return length;
      };
    }
  };
}
