// The rules of roads, defined here once for the two that trace a program: tools/roads, whose gdb
// script (tools/roads.py) reports what it sees and tools/roads-cli.mjs hands to this module, and
// the page's editor, whose instrumentation reports the same from inside the program
// (web/page/workers/runner/tracer.mjs). It needs nothing of node, so that the page runs it too.
//
// Which functions a road shows: those of the program's own types and the operators that take
// them. The program's own files are the file of main and the headers it includes with
// #include "...", and those they include, found from the files themselves (programFiles); its own
// types are the named types declared in those files (ownTypes), from the debugging information:
// not the standard library's, not the runtime's, and not those of the headers that only the
// program's other sources include (the product's kernels behind product.h). A road shows the
// members of those types and the operators, outside the standard library, that take one of them
// (isTracked).
//
// How a function is named: as gdb names it on a native build (functionName): libc++'s names as
// libstdc++'s, no template's return type, the standard stream types as the sources name them, and
// a class local to main by its own name, as g++ names it.
//
// How an object is named (RoadBuilder.name):
//   - main's locals by name ("p1");
//   - a local of a function that is running, in that function's frame, as "r of operator+", and
//     so a parameter passed by value that the function holds itself ("a of operator-");
//   - an object of static storage, such as std::cout, by its name;
//   - an object on the free store, such as an element of a std::vector, as "heap object N",
//     numbered from 1 over the whole run in the order they are first met, each keeping its
//     number until its destructor has run;
//   - anything else, an object that lives only during the statement, as "temporary N", numbered
//     from 1 in each run of a statement, with the function whose frame holds it when that is not
//     main ("temporary 1 in operator*="); two objects that two calls made are two temporaries,
//     even where the calls' frames were at one address one after the other;
//   - where a running function's local is built straight in such an object (an operator's result
//     built in the variable being initialised), both names: "c (also r of operator+)";
//   - and a function named in an object's name is named by its name alone ("operator-") unless
//     the statement runs another function of that name, when it is named with its parameters
//     ("operator-() const" and "operator-(Point const&) const"), so that no two objects of one
//     statement share a name.
// A type whose copies are no function (Point: its copy is trivial, done in place by the caller)
// moves values without a call to show. For main's locals of such a type whose members are
// numbers, a statement's road ends with the values it left ("afterwards p1 = (2, 3)"), read when
// the next statement starts; for main's std::vector of one of the program's types, the heap
// objects it holds ("afterwards v = {heap object 3, heap object 2}"); for main's bools, their
// values.
//
// Each run of a statement has a road of its own, in the order the statements ran: a statement in
// a loop has one for each time it ran. A road shows at most `callsShown` calls, then how many it
// left out, counting every call until the next statement starts; all the roads of a run keep at
// most `linesKept` lines, past which the rest are left out and `cut` says so.

// The standard types that the debugger names by their templates, named as the sources name them.
export const standardNames = [
  ['std::basic_ostream<char, std::char_traits<char> >', 'std::ostream'],
  ['std::basic_istream<char, std::char_traits<char> >', 'std::istream'],
];

export const callsShown = 100;
export const linesKept = 20000;

// Paths parted by "/", as the page's file tree and gdb's full names give them.
const dirname = (file) => file.slice(0, Math.max(0, file.lastIndexOf('/')));

export function normalize(file) {
  const parts = [];
  for (const part of file.split('/')) {
    if (part === '.' || (part === '' && parts.length)) continue;
    if (part === '..' && parts.length && !['..', ''].includes(parts.at(-1))) parts.pop();
    else parts.push(part);
  }
  return parts.join('/');
}

// The files that `file` includes with #include "...", each found beside it, or else among
// `known`, the files of the program (its include directories' or its debugging information's),
// by the end of its path; `read(file)` gives a file's text, or null where there is none.
export function includes(file, read, known = []) {
  const text = read(file);
  if (text === null || text === undefined) return [];
  const paths = known.map(normalize);
  const found = [];
  for (const [, name] of text.matchAll(/^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"/gm)) {
    const beside = normalize(dirname(file) ? `${dirname(file)}/${name}` : name);
    const wanted = normalize(name);
    const at = paths.includes(beside) || read(beside) != null ? beside :
      paths.find((p) => p === wanted || p.endsWith(`/${wanted}`));
    if (at && !found.includes(at)) found.push(at);
  }
  return found;
}

// The program's own files: `main` and the headers it includes with #include "...", and those they
// include, each once, main first (includes() says how each is found).
export function programFiles(main, read, known = []) {
  const files = [normalize(main)];
  for (let i = 0; i < files.length; ++i) {
    for (const file of includes(files[i], read, known)) if (!files.includes(file)) files.push(file);
  }
  return files;
}

// A type that the program names: not one that the compiler names for itself (a lambda's).
const named = (name) => Boolean(name) && !/^[$<{(]|[{$]|::\$|lambda|unnamed/.test(name.replace(
    /^\(anonymous namespace\)::/, ''));

// The program's own types: of `types`, [{name, file}] as the debugging information gives them,
// the named ones declared in `files` (programFiles), each once.
export function ownTypes(types, files) {
  const own = new Set(files.map(normalize));
  return [...new Set(types.filter((t) => named(t.name) && own.has(normalize(t.file)))
      .map((t) => t.name))];
}

// Where the parameters of a function's name open: the first "(" outside template arguments and
// "(anonymous namespace)" that is not the name of operator().
export function parametersAt(name) {
  let depth = 0;
  for (let i = 0; i < name.length; ++i) {
    const c = name[i];
    const before = name.slice(0, i);
    if (name.startsWith('(anonymous namespace)', i)) i += '(anonymous namespace)'.length - 1;
    else if (c === '<' && !/operator<?$/.test(before)) depth += 1;
    else if (c === '>' && depth > 0 && !/operator(?:-|>|<=)?$/.test(before)) depth -= 1;
    else if (c === '(' && depth === 0 && !/operator$/.test(before)) return i;
  }
  return -1;
}

// libc++'s names as gdb writes libstdc++'s: std::__2:: as std::, ">>" closing two templates as
// "> >", no ABI tags.
export function asGdb(name) {
  let text = name.replace(/\bstd::__2::/g, 'std::').replace(/\[abi:[^\]]*\]/g, '');
  while (/(?<!operator)>>/.test(text)) text = text.replace(/(?<!operator)>>/, '> >');
  return text;
}

// A lambda's closure type as a scope of a name: g++'s "{lambda(Coin const&)#1}", clang++'s "$_0"
// and the demangler's "'lambda'(Coin const&)".
const closureScope = new RegExp('(?:^|::)(?:\\{lambda\\((?:[^{}]|\\{[^{}]*\\})*\\)#\\d+\\}|' +
    '\\$_\\d+|\'lambda\\d*\'\\((?:[^()]|\\([^()]*\\))*\\))::');

// Whether `name` is a function of a lambda's closure type: one of its scopes is the closure, or,
// as g++ names the closure's call operator where the lambda is in a function at namespace scope,
// it is a bare "operator()(...)", which no function outside a class can be.
export function ofLambda(name) {
  return /^operator\(\)[<(]/.test(name) || closureScope.test(name);
}

// A function as a road writes it, from the name that gdb or the demangler gives it: "Matrix::
// operator+(Matrix const&) const", "operator<<(std::ostream&, UsualPoint const&)". `locals` are
// the names of main's local classes, which clang's names and the demangler's put under main. A
// lambda's function, which g++ and clang++ name each in its own way, is "lambda" with its
// parameters, "lambda(Coin const&)": the name of no type's member and of no operator, so that no
// road shows its call (the operators it runs show in its caller's place), and the objects of its
// frame are named alike by both ("r of lambda").
export function functionName(raw, locals = []) {
  let name = asGdb(raw);
  if (ofLambda(name)) {
    const call = /(?:operator\(\)(?:<[^()]*>)?|__invoke)(\(.*\))(?: const)?$/.exec(name);
    return `lambda${call ? call[1] : '()'}`;
  }
  const open = parametersAt(name);
  if (open > 0) {
    // A template's demangled name starts with its return type, which gdb leaves out; it ends
    // before the function's name, which an operator's symbols do not belong to.
    const operator = [...name.slice(0, open).matchAll(/\boperator(?!\w)/g)].at(-1)?.index;
    let depth = 0;
    for (let i = (operator ?? open) - 1; i >= 0; --i) {
      const c = name[i];
      if (c === '>' || c === ')') depth += 1;
      else if (c === '<' || c === '(') depth -= 1;
      else if (c === ' ' && depth === 0 && !/\boperator\S*$/.test(name.slice(0, i))) {
        name = name.slice(i + 1);
        break;
      }
    }
  }
  for (const [long, short] of standardNames) name = name.split(long).join(short);
  for (const local of locals) name = name.split(`main()::${local}`).join(local)
      .split(`main::${local}`).join(local);
  return name;
}

// Whether `text` names the type `type` as a whole: "Vec const&" does, "geo::Vec" and "Vec2" do not.
function mentions(text, type) {
  for (let at = text.indexOf(type); at !== -1; at = text.indexOf(type, at + 1)) {
    if (!/[\w:]/.test(text[at - 1] ?? '') && !/[\w:]/.test(text[at + type.length] ?? '')) {
      return true;
    }
  }
  return false;
}

// The longest of `types` that `name` is a member of, or null.
const ownerOf = (name, types) => types.filter((t) => name.startsWith(`${t}::`))
    .reduce((a, t) => (a === null || t.length > a.length ? t : a), null);

// Whether a road shows the function `name` (functionName's): a member of one of `types`, or an
// operator that takes one of them and is not the standard library's.
export function isTracked(name, types) {
  if (ownerOf(name, types) !== null) return true;
  const open = parametersAt(name);
  if (open < 0) return false;
  const head = name.slice(0, open);
  if (/^(?:std|__gnu_cxx|__cxxabiv1)::/.test(head) || !/(?:^|::)operator(?!\w)/.test(head)) {
    return false;
  }
  const parameters = name.slice(open);
  return types.some((t) => mentions(parameters, t));
}

// A signature without the class it is a member of: "operator-() const".
export function unqualified(name, types) {
  const owner = ownerOf(name, types);
  return owner === null ? name : name.slice(owner.length + 2);
}

// operator+ for Matrix::operator+(Matrix const&) const.
export function shortName(name, types) {
  const member = unqualified(name, types);
  const open = parametersAt(member);
  return open < 0 ? member : member.slice(0, open);
}

// The last name of a type, its constructors' name: Vec for geo::Vec, Box for Box<int>.
export function constructorName(type) {
  let depth = 0;
  let end = type.length;
  let start = 0;
  for (let i = 0; i < type.length; ++i) {
    if (type[i] === '<') {
      if (depth === 0) end = i;
      depth += 1;
    } else if (type[i] === '>') {
      depth -= 1;
    } else if (depth === 0 && type.startsWith('::', i)) {
      start = i + 2;
      end = type.length;
    }
  }
  return type.slice(start, end);
}

// The types whose copies are no function: those of `types` without a copy constructor among
// `functions`.
export function copiedInPlace(types, functions) {
  const all = new Set(functions);
  return types.filter((t) => !all.has(`${t}::${constructorName(t)}(${t} const&)`));
}

// The first argument of a template's name: Matrix for std::vector<Matrix, std::allocator<Matrix>
// >; null for a name that is no template.
export function templateArgument(type) {
  const open = type.indexOf('<');
  if (open < 0) return null;
  let depth = 0;
  for (let i = open + 1; i < type.length; ++i) {
    if (type[i] === '<') depth += 1;
    else if (type[i] === '>' && depth-- === 0) return type.slice(open + 1, i).trim();
    else if (type[i] === ',' && depth === 0) return type.slice(open + 1, i).trim();
  }
  return null;
}

// C's %g: six significant digits, trailing zeros dropped, an exponent out of [-4, 6).
export function formatG(value) {
  if (!Number.isFinite(value)) return Number.isNaN(value) ? 'nan' : value < 0 ? '-inf' : 'inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const exponent = Number(value.toExponential(5).split('e')[1]);
  const trim = (s) => (s.includes('.') ? s.replace(/0+$/, '').replace(/\.$/, '') : s);
  if (exponent < -4 || exponent >= 6) {
    const [mantissa, power] = value.toExponential(5).split('e');
    const e = Number(power);
    return `${trim(mantissa)}e${e < 0 ? '-' : '+'}${String(Math.abs(e)).padStart(2, '0')}`;
  }
  return trim(value.toFixed(5 - exponent));
}

// A line of a road, as data: a call, {depth, function, args: [[name, text]]}, or a note,
// {depth, text} ("afterwards p1 = (2, 3)"); and as tools/roads writes it, indented two spaces a
// level, a call's parts parted by two spaces, each argument as name=text.
export function roadLineText(line) {
  const indent = '  '.repeat(line.depth);
  if (line.text !== undefined) return indent + line.text;
  return indent + [line.function, ...line.args.map(([name, text]) => `${name}=${text}`)]
      .join('  ');
}

export function parseRoadLine(text) {
  const indent = /^ */.exec(text)[0].length;
  const depth = Math.floor(indent / 2);
  const rest = text.slice(indent);
  if (/^(?:afterwards |\()/.test(rest)) return {depth, text: rest};
  const [fn, ...args] = rest.split('  ');
  return {depth, function: fn, args: args.map((a) => {
    const at = a.indexOf('=');
    return at < 0 ? [a, ''] : [a.slice(0, at), a.slice(at + 1)];
  })};
}

// Roads as data, [{text, index, lines}], as tools/roads writes them: each statement on a line of
// its own, then the lines of its road.
export const roadsText = (roads) => roads.map((r) =>
  `${[r.text, ...r.lines.map(roadLineText)].join('\n')}\n`).join('');

// An object as a road names it, written once the statement has run.
class RoadObject {
  constructor(name, fn = null) {
    this.name = name;
    this.function = fn;
    this.also = null;  // [local, function]
  }

  functions() {
    return [this.function, this.also?.[1]].filter(Boolean);
  }

  render(label) {
    let text = this.name;
    if (this.function) {
      text += `${this.name.startsWith('temporary ') ? ' in ' : ' of '}${label(this.function)}`;
    }
    if (this.also) text += ` (also ${this.also[0]} of ${label(this.also[1])})`;
    return text;
  }
}

// One run of a statement, and its road: calls [depth, function, args], each argument a text or
// [name, RoadObject].
class Run {
  constructor(statement, index) {
    this.statement = statement;
    this.index = index;
    this.calls = [];
    this.leftOut = 0;
    this.afterwards = null;
    this.temporaries = new Map();
    this.destroyedByLibrary = new Set();
  }

  // The road: a function in an object's name by its name alone, or with its parameters where
  // another function that the statement runs has that name.
  lines(types) {
    const functions = new Set();
    for (const [, fn, args] of this.calls) {
      functions.add(fn);
      for (const a of args) {
        if (typeof a !== 'string') a[1].functions().forEach((f) => functions.add(f));
      }
    }
    const byShort = new Map();
    for (const f of functions) {
      const short = shortName(f, types);
      byShort.set(short, (byShort.get(short) ?? new Set()).add(f));
    }
    const label = (f) => {
      const short = shortName(f, types);
      return byShort.get(short).size === 1 ? short : unqualified(f, types);
    };
    return [
      ...this.calls.map(([depth, fn, args]) => ({depth, function: fn, args: args.map((a) =>
        (typeof a === 'string' ? a.split(/=(.*)/s).slice(0, 2) : [a[0], a[1].render(label)]))})),
      ...(this.leftOut ? [{depth: 1, text: `(${this.leftOut} more call${this.leftOut > 1 ? 's' :
        ''} left out)`}] : []),
      ...(this.afterwards ? [{depth: 1, text: this.afterwards}] : []),
    ];
  }
}

// What a call shows of one argument, as the tracer reports it: an object, {name, address,
// static?} (`static` the name of an object of static storage at that address, where one is);
// or a value, {name, float}, {name, bool}, {name, int} (a decimal text or a BigInt) or {name,
// enum}, an enumeration's value by the name of its enumerator ("Light::red").
// A frame, of those running between main and the function entered, newest first, main last:
// {function, sp, end, objects: [{name, address}]}, `end` where the frame of its caller starts
// (null for none known) and `objects` its locals in scope that a reference may name (those of
// class, enumeration or number type), with the parameters of class type that it holds in its
// own frame.
// A local of main as a statement starts: {name, line, depth, type, bool?, fields?, vector?,
// stale?}: `depth` how many blocks inside main's own it is declared; a bool's value; the
// members of a class, [[kind, value]], kind 'float', 'int' or 'bool', or null where one is of
// another kind; the addresses of a vector's elements; `stale` where its value cannot be read.

// The roads of one run of a program. `statements` are main's, as tools/statements.mjs reads them;
// `types` the program's own types, `tracked` the names (functionName's) of the functions that
// roads show, `locals` main's local classes.
export class RoadBuilder {
  constructor({statements, types, tracked, locals = [], lines = linesKept}) {
    this.statements = statements;
    this.types = types;
    this.typeSet = new Set(types);
    this.tracked = new Set(tracked);
    this.locals = locals;
    this.copied = new Set(copiedInPlace(types, tracked));
    this.callsShown = callsShown;
    this.linesKept = lines;
    this.names = new Map();
    this.runs = [];  // the runs of statements, in the order they ran
    this.running = [];  // [frame key, call number, call] of the tracked calls running
    this.callCount = 0;
    this.values = new Map();  // local -> the value last written
    this.heap = new Map();  // address -> number, of the objects on the free store that are alive
    this.heapCount = 0;
    this.destroyed = [];  // addresses of heap objects whose destructor ran in this statement
    this.lineCount = 0;
    this.cut = false;
  }

  // A function's name as a road writes it.
  display(raw) {
    if (!this.names.has(raw)) this.names.set(raw, functionName(raw, this.locals));
    return this.names.get(raw);
  }

  tracks(raw) {
    return this.tracked.has(this.display(raw));
  }

  // A new run of the statement `index`.
  begin(index) {
    this.runs.push(new Run(this.statements[index], index));
    for (const address of this.destroyed) this.heap.delete(address);
    this.destroyed = [];
    return this.runs.at(-1);
  }

  // The run of the statement on main's `line`: the one running, or a new one.
  runAt(line) {
    const index = this.statements.findIndex((s) => s.first <= line && line <= s.last);
    if (index === -1) throw new Error(`main's line ${line} is in none of its statements`);
    return this.runs.at(-1)?.index === index ? this.runs.at(-1) : this.begin(index);
  }

  static key(frame) {
    return `${frame.function}@${frame.sp}`;
  }

  static holds(frame, address) {
    return frame.sp <= address && (frame.end === null || address < frame.end);
  }

  heapNumber(address) {
    if (!this.heap.has(address)) this.heap.set(address, ++this.heapCount);
    return this.heap.get(address);
  }

  // The object at `address`; `frames` as a call gives them, and `calls` the number of each
  // tracked call among them by its frame key.
  name(address, staticName, frames, calls, run) {
    const main = frames.at(-1);
    const own = main.objects.find((o) => o.address === address);
    let local = own ? new RoadObject(own.name) : null;
    let also = null;
    for (const frame of frames.slice(0, -1)) {
      for (const object of frame.objects) {
        if (object.address !== address) continue;
        if (RoadBuilder.holds(frame, address)) {
          local ??= new RoadObject(object.name, frame.function);
        } else {
          also ??= [object.name, frame.function];
        }
      }
    }
    if (local === null) {
      const holder = frames.find((f) => RoadBuilder.holds(f, address)) ?? null;
      if (holder === null) {
        local = new RoadObject(!this.heap.has(address) && staticName ? staticName :
          `heap object ${this.heapNumber(address)}`);
      } else {
        // A tracked call by its number: two calls may have had their frames at one address.
        const key = `${calls.get(RoadBuilder.key(holder)) ?? RoadBuilder.key(holder)}#${address}`;
        if (!run.temporaries.has(key)) run.temporaries.set(key, run.temporaries.size + 1);
        local = new RoadObject(`temporary ${run.temporaries.get(key)}`,
            holder !== main ? holder.function : null);
      }
    }
    local.also = also;
    return local;
  }

  static argument(arg, name) {
    if (arg.address !== undefined) return [arg.name, name(arg.address, arg.static ?? null)];
    if (arg.float !== undefined) return `${arg.name}=${formatG(Number(arg.float))}`;
    if (arg.bool !== undefined) return `${arg.name}=${arg.bool ? 'true' : 'false'}`;
    if (arg.enum !== undefined) return `${arg.name}=${arg.enum}`;
    return `${arg.name}=${arg.int}`;
  }

  write(run, call) {
    this.lineCount += 1;
    run.calls.push(call);
  }

  // A tracked function has been entered: `callee` {function, sp, end, objects, args}, called in
  // main's statement on `line`, with `frames` between it and main (or a function that gives
  // them, which a call left out does not ask for); its own frame, `end` and `objects` as a
  // frame's, holds the parameters that it was passed by value (where they are not given, it
  // holds nothing that a call names).
  call({line, frames: reported, callee}) {
    // Once a road is cut, the calls until the next statement starts are counted in it.
    const last = this.runs.at(-1);
    const run = last && last.calls.length >= this.callsShown ? last : this.runAt(line);
    const fn = this.display(callee.function);
    // A call reported without its frames is one past the most a road shows.
    if (run.calls.length >= this.callsShown || this.lineCount >= this.linesKept ||
        reported === null) {
      this.leaveOut(run, fn, callee);
      return;
    }
    const frames = (typeof reported === 'function' ? reported() : reported)
        .map((f) => ({...f, function: this.display(f.function)}));
    const own = {function: fn, sp: callee.sp, end: callee.end ?? callee.sp,
      objects: callee.objects ?? []};
    // The tracked calls this one runs in, outermost first.
    const callers = frames.slice(0, -1).filter((f) => this.tracked.has(f.function)).reverse()
        .map(RoadBuilder.key);
    let kept = 0;
    while (kept < Math.min(callers.length, this.running.length) &&
           this.running[kept][0] === callers[kept]) {
      kept += 1;
    }
    this.running.length = kept;
    const calls = new Map(this.running.map(([key, number]) => [key, number]));
    const call = [this.running.length + 1, fn, callee.args.map((a) => RoadBuilder.argument(a,
        (address, staticName) => this.name(address, staticName, [own, ...frames], calls, run)))];
    // A second entry point of the same call (a complete-object constructor that calls the
    // base-object one) is the same step.
    const plain = (c) => roadLineText({depth: c[0], function: c[1], args: c[2].map((a) =>
      (typeof a === 'string' ? a.split(/=(.*)/s).slice(0, 2) :
        [a[0], a[1].render((f) => shortName(f, this.types))]))});
    if (!(this.running.length && plain(this.running.at(-1)[2]) === plain(call))) {
      this.write(run, call);
    }
    const self = call[2][0]?.[0] === 'this' ? call[2][0][1] : null;
    if (fn.includes('::~') && self) {
      if (frames.slice(0, -1).some((f) => f.function.startsWith('std::') &&
          !this.tracked.has(f.function))) {
        run.destroyedByLibrary.add(self.name);
      }
      // A heap object is named by its number in `heap`, at the address that `this` holds.
      if (self.name.startsWith('heap object ')) this.destroyed.push(callee.args[0].address);
    }
    this.callCount += 1;
    this.running.push([RoadBuilder.key({function: fn, sp: callee.sp}), this.callCount, call]);
  }

  // A call past the most that a road shows, counted and no more, but for what later names depend
  // on: a heap object that it destroys. A road that is cut costs nothing more for each call
  // left out, however deep the stack.
  leaveOut(run, fn, callee) {
    if (this.lineCount >= this.linesKept) this.cut = true;
    else run.leftOut += 1;
    const self = callee.args[0]?.name === 'this' ? callee.args[0].address : null;
    if (fn.includes('::~') && this.heap.has(self)) this.destroyed.push(self);
    this.callCount += 1;
  }

  // What an afterwards line says of a local of main, or null for nothing.
  valueOf(local) {
    if (local.bool !== undefined) return local.bool ? 'true' : 'false';
    if (local.fields && this.copied.has(local.type)) {
      return `(${local.fields.map(([kind, value]) => (kind === 'float' ? formatG(Number(value)) :
        kind === 'bool' ? (value ? 'true' : 'false') : String(value))).join(', ')})`;
    }
    if (local.vector && this.typeSet.has(templateArgument(local.type ?? ''))) {
      return `{${local.vector.map((a) => `heap object ${this.heapNumber(a)}`).join(', ')}}`;
    }
    return null;
  }

  // The statement `index` of main starts, with main's `locals` in scope: writes under the run
  // that ran last the values of main's locals that it changed without a call.
  statementStarts(index, locals) {
    const statement = this.statements[index];
    const now = new Map();
    const before = locals.filter((l) => l.line < statement.first)
        .sort((a, b) => (b.depth ?? 0) - (a.depth ?? 0));
    for (const local of before) {
      if (local.stale) {
        if (this.values.has(local.name)) now.set(local.name, this.values.get(local.name));
        continue;
      }
      const shown = this.valueOf(local);
      if (shown !== null) now.set(local.name, shown);
    }
    const changed = [...now].filter(([n, v]) => this.values.get(n) !== v)
        .map(([n, v]) => `${n} = ${v}`);
    if (changed.length && this.runs.length) {
      const run = this.runs.at(-1);
      if (this.lineCount < this.linesKept) {
        this.lineCount += 1;
        run.afterwards = `afterwards ${changed.join(', ')}`;
      } else {
        this.cut = true;
      }
    }
    this.values = now;
    this.begin(index);
  }

  // The statements in which the standard library destroyed two objects or more: their order is
  // the library's, and libc++ destroys a vector's elements in the other order from libstdc++.
  libraryOrders() {
    return [...new Set(this.runs.filter((r) => r.destroyedByLibrary.size > 1)
        .map((r) => r.statement.text))];
  }

  // The roads, [{text, index, lines}], in the order the statements ran.
  roads() {
    return this.runs.map((r) => ({text: r.statement.text, index: r.index,
      lines: r.lines(this.types)})).filter((r) => r.lines.length);
  }
}
