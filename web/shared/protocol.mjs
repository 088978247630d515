// What the site build, the page and the page's two workers say to each other, written down once:
// the manifest of a program, which the site build writes (web/build/editor/site.mjs) and the
// page reads; the messages between the page and the compiler's worker (page/workers/compiler/),
// the runner's (page/workers/runner/) and the service worker; and the result of a run, which the
// page shows (page/editor/result.js). Every message is made by a function of this module, and
// read by the names its type gives.

/**
 * A type as the debugging information declares it: its name as gdb writes it, and the file
 * that declares it, a path in the source tree (absolute for the system's headers).
 * @typedef {{name: string, file: string}} DeclaredType
 */

/**
 * One source of a program, compiled into one object.
 * @typedef {object} Unit
 * @property {string} source    its path in the source tree
 * @property {string[]} options the options of its compile, besides toolchain.mjs's
 * @property {string} object    the object that the site build made of it, from the site's root
 * @property {DeclaredType[]} types  the types its debugging information declares
 * @property {string[]} locals  the classes local to main, where it defines main
 */

/**
 * A program's manifest, editor/<name>.json.
 * @typedef {object} Manifest
 * @property {string} name     the program's or the example's name
 * @property {string} main     the path of the file that defines main
 * @property {Object<string, string>} files  the files a learner may edit, by path, as they are:
 *   main's file, the program's own headers (those it includes) and the sources that define what
 *   they declare; in the order the editor shows them, main's first
 * @property {Object<string, string>} headers  the other headers its sources may include
 * @property {Unit[]} units    each of its sources, main's first
 * @property {string[]} objects  the objects and archives it is linked with besides its units',
 *   from the site's root: the runtime's object, then its libraries, libc++abi and libunwind
 * @property {string} compiler  the compiler's bundle.js, from the site's root
 * @property {Object<string, {bytes: number, gzip: number}>} gzipped  the compiler's other files,
 *   which the site ships gzipped, each as <name>.gz beside bundle.js: by name, the bytes of each
 *   and of its .gz
 * @property {string} compilerName  the compiler, as the labels of roads name it
 * @property {Object<string, string>} links  a function's name -> its definition in code.html
 */

/**
 * A road of one run of a statement, as tools/roads.mjs makes it.
 * @typedef {{text: string, index: number, lines: object[]}} Road
 */

/**
 * What a run of a program built in the page gave.
 * @typedef {object} RunResult
 * @property {number|null} status   its exit status, or null where it did not exit
 * @property {string|null} failure  why it stopped, where it did not exit
 * @property {Uint8Array} out       what it wrote to standard output
 * @property {Uint8Array} err       what it wrote to standard error
 * @property {Road[]} roads         the roads of its statements, in the order they ran
 * @property {boolean} cut          whether roads were left out, past the most that are kept
 * @property {string|null} traceError  why the roads stopped, where they did
 * @property {string[]} libraryOrders  the statements in which the standard library destroyed
 *   objects in an order of its own
 * @property {Object<string, number>} allocations  by a statement's text, the allocations of its
 *   first run, each a call of the global operator new, the program's or its library's
 * @property {number|null} seconds  how long it ran
 */

/** @returns {RunResult} */
// What the page says of a program stopped when its time was up.
export const timeUp = (seconds) =>
  `it was stopped after ${seconds} s, still running: a loop that never ends?`;

export const runResult = ({status = null, failure = null, out = new Uint8Array(),
  err = new Uint8Array(), roads = [], cut = false, traceError = null, libraryOrders = [],
  allocations = {}, seconds = null}) => ({status, failure, out, err, roads, cut, traceError,
  libraryOrders, allocations, seconds});

// The compiler's worker.
export const compilerMessages = {
  /**
   * The page asks for the compiler, `compiler` the URL of its bundle.js, `gzipped` the
   * manifest's.
   */
  load: (compiler, gzipped) => ({type: 'load', compiler, gzipped}),
  /** The worker has fetched `done` bytes of the compiler's `total`, as the host sends them. */
  progress: (done, total) => ({type: 'progress', done, total}),
  /** The compiler is ready, after `seconds`. */
  ready: (seconds) => ({type: 'ready', seconds}),
  /**
   * The page asks for a program: `manifest` its Manifest, `files` the texts of its files that
   * the learner may edit, as they are now.
   */
  build: (id, manifest, files) => ({type: 'build', id, manifest, files}),
  /**
   * The program is built: `program` its bytes; `statements` main's, as tools/statements.mjs
   * reads them; `units` each unit's source, types and locals; `compiled` the sources compiled
   * anew; `messages` the compiler's warnings; `seconds` {compile, link}.
   */
  built: (id, {program, statements, units, compiled, messages, seconds}) =>
    ({type: 'built', id, program, statements, units, compiled, messages, seconds}),
  /**
   * Loading the compiler or a build failed: `stage` 'load', 'compile' (the compiler's messages
   * say why), 'statements' (main's statements could not be read) or 'compiler' (the compiler
   * itself failed).
   */
  failed: (id, stage, messages) => ({type: 'failed', id, stage, messages}),
};

// The service worker (web/page/offline.js, a classic script, which reads this message by its
// type).
export const offlineMessages = {
  /**
   * The page has loaded the compiler: the service worker keeps it, and the editor's other files,
   * those of every program, for use offline.
   */
  keepEditor: () => ({type: 'keep-editor'}),
};

// What the page and the compiler's worker add where a file of the editor could not be fetched.
export const offlineNote = 'offline, the editor has the files that it kept once it had loaded ' +
  'the compiler online';

// The runner's worker, one for each run.
export const runnerMessages = {
  /**
   * The page asks for a run of `program`: `main` the path of main's file, `files` every file of
   * the program by path (its own files, as edited, and the other headers), `units` as `built`
   * gives them, `statements` main's, `limits` {seconds, output, roads}.
   */
  run: ({program, main, files, units, statements, limits}) =>
    ({type: 'run', program, main, files, units, statements, limits}),
  /** The program wrote `bytes` to the file descriptor `fd`, 1 or 2. */
  output: (fd, bytes) => ({type: 'output', fd, bytes}),
  /** The run ended: `result` a RunResult but for its output, which came before. */
  done: (result) => ({type: 'done', result}),
};
