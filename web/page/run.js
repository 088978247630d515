'use strict';
// A web worker that runs one program, named by the message it gets, and posts back what the
// program wrote to standard output and standard error, as bytes, and its exit status. A program
// is the .js file that Emscripten made, with its wasm inside; it reads the Module set here.
self.onmessage = ({data: program}) => {
  if (!/^[a-z][a-z0-9_-]*$/.test(program)) throw new Error(`run.js: no program '${program}'`);
  const out = [];
  const err = [];
  const finish = (status, failure) =>
    self.postMessage({status, failure, out: Uint8Array.from(out), err: Uint8Array.from(err)});
  self.Module = {
    arguments: [],
    stdin: () => null,
    // Bytes arrive as signed numbers.
    stdout: (byte) => out.push(byte & 0xff),
    stderr: (byte) => err.push(byte & 0xff),
    onExit: (status) => finish(status),
    onAbort: (what) => finish(null, `it stopped: ${what}`),
  };
  try {
    self.importScripts(`${program}.js`);
  } catch (e) {
    finish(null, `it could not be loaded: ${e}`);
  }
};
