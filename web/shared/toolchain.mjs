// How a program of the page is built with @yowasp/clang, the same in the site build (under node,
// for every source of the programs) and in the page (the compiler's worker, for the sources that
// a learner's edit changed): each source compiled at -O0 with debugging information to LLVM IR,
// instrumented (instrument.mjs), compiled to an object, and the objects linked to a WASI
// program.
//
// Each object describes in full every class it uses (-fstandalone-debug): clang describes a class
// whose constructor another source defines only there, and the tracer reads the members of main's
// locals from main's own object.
//
// The multivalue ABI passes and returns a small class such as Point as values, as x86-64 does
// in registers, where WebAssembly's usual ABI passes it through memory: so a Point built in
// operator+ is a temporary of operator+, as gdb shows it on the Debug build, and not the
// caller's object. The link keeps every function of the objects (a road names a type whose
// copy constructor is no function only where there is none, as in the native build), exports
// the function table and the stack pointer, which the tracer reads, puts the stack first, so
// that an overflow traps, gives it 8 MB, as Linux gives a program's main thread, and sets the
// memory the program may take.
import {instrument} from './instrument.mjs';
import {concat} from './bytes.mjs';

export const compileFlags = ['-std=c++20', '-O0', '-g', '-fstandalone-debug',
  '-fno-color-diagnostics',
  '-Xclang', '-target-abi', '-Xclang', 'experimental-mv'];
export const stackBytes = 8 << 20;
export const memoryBytes = 256 << 20;
const linkFlags = ['-Wl,--no-gc-sections', '-Wl,--export-table',
  '-Wl,--export=__stack_pointer', '-Wl,--strip-debug', '-Wl,--stack-first',
  `-Wl,-z,stack-size=${stackBytes}`, `-Wl,--max-memory=${memoryBytes}`];

// A build step failed: `messages` is what clang or the linker wrote.
export class BuildError extends Error {
  constructor(messages) {
    super(messages);
    this.messages = messages;
  }
}

// The tree of files that runClang takes, {folder: {name: contents}}, of [path, contents], each
// path's parts parted by "/".
export function fileTree(files) {
  const tree = {};
  for (const [file, contents] of files) {
    let dir = tree;
    const parts = file.split('/');
    for (const part of parts.slice(0, -1)) dir = dir[part] ??= {};
    dir[parts.at(-1)] = contents;
  }
  return tree;
}

const decode = (data) => (typeof data === 'string' ? data : new TextDecoder().decode(data));

// Runs clang (or the linker through it) on `files`, a tree of {name: text or bytes or tree};
// returns {files, messages, stdout}, or throws BuildError with the messages. What it writes to
// standard output comes in many small pieces, which are joined once at the end.
async function run(runClang, args, files) {
  let messages = '';
  const pieces = [];
  const options = {
    stdout: (bytes) => {
      if (bytes) pieces.push(bytes);
    },
    stderr: (bytes) => {
      if (bytes) messages += decode(bytes);
    },
    decodeASCII: false,
  };
  try {
    const out = await runClang(args, files, options);
    return {files: out, messages, stdout: concat(pieces)};
  } catch (e) {
    if (typeof e.code === 'number') throw new BuildError(messages || e.message);
    throw e;
  }
}

// The object of `source` (a path in `files`), compiled with `options` (the build's own: include
// directories, definitions, warnings), instrumented; where it defines main, `statements` are
// main's; `ticks`, whether its loops report each round (instrument.mjs). Returns {object,
// messages, types, locals}: the compiler's warnings in `messages`, and
// what instrument() read of the types. The IR goes to standard output: the compiler's file
// system takes a long file written in pieces slowly.
export async function compile(runClang, {source, files, options, statements = null,
  ticks = true}) {
  const ir = await run(runClang, ['clang++', ...compileFlags, ...options, '-S', '-emit-llvm',
    source, '-o', '-'], files);
  const {text, types, locals} = instrument(decode(ir.stdout), statements, {ticks});
  const object = await run(runClang, ['clang++', '-c', 'opdemo.ll', '-o', 'opdemo.o'],
      {'opdemo.ll': text});
  return {object: object.files['opdemo.o'], messages: ir.messages + object.messages, types,
    locals};
}

// The runtime's object, what the page's C++ runtime lacks (runtime.c), compiled from `text`.
export async function compileRuntime(runClang, text) {
  const {files} = await run(runClang, ['clang', '-O0', '-c', 'runtime.c', '-o', 'runtime.o'],
      {'runtime.c': text});
  return files['runtime.o'];
}

// The program linked from `objects`, {name: bytes}.
export async function link(runClang, objects) {
  const {files, messages} = await run(runClang, ['clang++', ...Object.keys(objects),
    ...linkFlags, '-o', 'program.wasm'], objects);
  return {program: files['program.wasm'], messages};
}
