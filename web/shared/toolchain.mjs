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
//
// Exceptions are WebAssembly's (-fwasm-exceptions, in the form that this clang emits by default,
// which Chromium and node run), in every object and in the C++ runtime that the site build makes
// (runtime-build.mjs): the program is linked with that runtime's libc++abi and libunwind instead
// of the compiler's, which has no exceptions, and with the compiler's libc++. The program's entry,
// __main_void, is wrapped by the runtime's (web/build/editor/runtime.cpp), which hands an
// exception that leaves main to std::terminate, as a native program's does. <thread> is refused
// at its #include: a program of the page runs on one thread, and a std::thread would build, then
// abort when it starts.
import {instrument} from './instrument.mjs';
import {concat} from './bytes.mjs';

// The headers of the page's own, found before the standard library's.
const pageHeaders = {
  thread: '#error "<thread> is not available here: a program of this page runs on one thread, ' +
    'and std::thread, std::jthread or std::async cannot start another"\n',
};
const pageInclude = 'page-include';

export const compileFlags = ['-std=c++20', '-O0', '-g', '-fstandalone-debug',
  '-fwasm-exceptions', '-fno-color-diagnostics', '-isystem', pageInclude,
  '-Xclang', '-target-abi', '-Xclang', 'experimental-mv'];
export const stackBytes = 8 << 20;
export const memoryBytes = 256 << 20;
const linkFlags = ['-fwasm-exceptions', '-nostdlib++', '-Wl,--wrap=__main_void',
  '-Wl,--no-gc-sections', '-Wl,--export-table',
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

// The compiler's file system takes a ".." in a path as it takes a ".": `point/../x.h` is
// `point/x.h` to it. So for each #include "..." of a file of `tree` whose path climbs with "..",
// the file it names, relative to the including file, is put where the compiler looks for it too,
// unless another file is there. Returns the tree, with those files added.
function withParents(tree) {
  const texts = new Map();
  const walk = (dir, at) => {
    for (const [name, entry] of Object.entries(dir)) {
      const file = at ? `${at}/${name}` : name;
      if (typeof entry === 'string' || entry instanceof Uint8Array) texts.set(file, entry);
      else walk(entry, file);
    }
  };
  walk(tree, '');
  const added = [];
  for (const [file, entry] of texts) {
    const text = typeof entry === 'string' ? entry : '';
    for (const [, include] of text.matchAll(/^\s*#\s*include\s*"([^"]*\.\.\/[^"]*)"/gm)) {
      const parts = [...file.split('/').slice(0, -1), ...include.split('/')];
      const resolved = [];
      for (const part of parts) {
        if (part === '..') resolved.pop();
        else if (part !== '.' && part !== '') resolved.push(part);
      }
      const seen = parts.filter((p) => p !== '..' && p !== '.' && p !== '').join('/');
      const target = texts.get(resolved.join('/'));
      if (target !== undefined && !texts.has(seen)) added.push([seen, target]);
    }
  }
  return added.length ? fileTree([...texts, ...added]) : tree;
}

// What the page can say of a failure of the compiler's that its messages do not explain.
function explained(messages) {
  if (/Cannot expand structure with bit-field members/.test(messages)) {
    return `${messages}\nThe page's compiler builds programs with clang's multivalue ABI, which ` +
      'passes a small class such as Point as values, as x86-64 passes it in registers; that ABI ' +
      'cannot pass a class with bit-fields, and the compiler stops on one. <format> ' +
      '(std::format, std::print) passes such classes, and cannot be used in this page.\n';
  }
  if (/^.*'[^']*\.\.\/[^']*' file not found/m.test(messages)) {
    return `${messages}\nThe page's compiler takes ".." in a path as ".": an #include that ` +
      'climbs out of a folder is found only where it names a file of the program relative to ' +
      'the file that includes it; name the file from a folder that the build includes instead ' +
      '(as "matrix.h" for matrix/matrix.h).\n';
  }
  return messages;
}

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
    if (typeof e.code === 'number') throw new BuildError(explained(messages || e.message));
    // The compiler trapped on a failed assertion of its own, and said why.
    if (/Assertion failed/.test(messages)) throw new BuildError(explained(messages));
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
    source, '-o', '-'], {...withParents(files), [pageInclude]: pageHeaders});
  const {text, types, locals} = instrument(decode(ir.stdout), statements, {ticks});
  const object = await run(runClang, ['clang++', '-fwasm-exceptions', '-c', 'opdemo.ll', '-o',
    'opdemo.o'], {'opdemo.ll': text});
  return {object: object.files['opdemo.o'], messages: ir.messages + object.messages, types,
    locals};
}

// The object of the runtime's own code (web/build/editor/runtime.cpp), compiled from `text`.
export async function compileRuntime(runClang, text) {
  const {files} = await run(runClang, ['clang++', '-std=c++20', '-O2', '-fwasm-exceptions',
    '-c', 'runtime.cpp', '-o', 'runtime.o'], {'runtime.cpp': text});
  return files['runtime.o'];
}

// The program linked from `objects`, {name: bytes}: the program's objects, then the runtime's
// object and libraries, then the compiler's libc++.
export async function link(runClang, objects) {
  const {files, messages} = await run(runClang, ['clang++', ...Object.keys(objects),
    '-lc++', ...linkFlags, '-o', 'program.wasm'], objects);
  return {program: files['program.wasm'], messages};
}
