// The roads of a program built in the page, made while it runs from what its instrumentation
// reports (instrument.mjs): the same roads, by the same rules and in the same words, that
// tools/roads writes from gdb (tools/roads.py, whose classes and methods the ones below follow,
// name for name). What gdb reads from frames and debugging information, the page has from the
// reports: each function's entry, with its stack pointer, its parameters and its locals of class
// type, and its leaving; main's line at each call; the start of each statement of main; and the
// objects of static storage that main names. Functions are named as names.mjs says.
import {displayName, formatG, isTracked, shortName, unqualified} from './names.mjs';

const utf8 = new TextDecoder();

// The readers of a field of each kind that instrument.mjs's layout() gives, from a DataView.
const read = {
  f64: (view, at) => formatG(view.getFloat64(at, true)),
  f32: (view, at) => formatG(view.getFloat32(at, true)),
  i8: (view, at) => view.getInt8(at), u8: (view, at) => view.getUint8(at),
  i16: (view, at) => view.getInt16(at, true), u16: (view, at) => view.getUint16(at, true),
  i32: (view, at) => view.getInt32(at, true), u32: (view, at) => view.getUint32(at, true),
  i64: (view, at) => view.getBigInt64(at, true), u64: (view, at) => view.getBigUint64(at, true),
  bool: (view, at) => (view.getUint8(at) ? 'true' : 'false'),
};

// An object as a road names it, written once the statement has run (tools/roads.py, Object).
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

// A line of a road: a call, [depth, function, arguments], each argument a text or [name,
// object]; or a text.
function render(line, label) {
  if (typeof line === 'string') return line;
  const [depth, fn, args] = line;
  return '  '.repeat(depth) + [fn, ...args.map((a) => (typeof a === 'string' ? a :
    `${a[0]}=${a[1].render(label)}`))].join('  ');
}

class Statement {
  constructor({first, last, text}, types) {
    Object.assign(this, {first, last, text, types});
    this.road = [];
    this.temporaries = new Map();
    // The objects whose destructor the standard library ran, in an order of its own.
    this.destroyedByLibrary = new Set();
  }

  // The road as it is written: a function in an object's name by its name alone, or with its
  // parameters where another function that the statement runs has that name.
  lines() {
    const functions = new Set();
    for (const line of this.road) {
      if (typeof line === 'string') continue;
      functions.add(line[1]);
      for (const a of line[2]) if (typeof a !== 'string') a[1].functions().forEach((f) => functions.add(f));
    }
    const named = new Map();
    for (const f of functions) {
      const short = shortName(f, this.types);
      named.set(short, (named.get(short) ?? new Set()).add(f));
    }
    const label = (f) => {
      const short = shortName(f, this.types);
      return named.get(short).size === 1 ? short : unqualified(f, this.types);
    };
    return this.road.map((line) => render(line, label));
  }
}

// Builds the roads of one run. `statements` are main's, as tools/statements.mjs reads them;
// `names` the module's function names (names.mjs); `types` and `standardNames` those of
// tools/roads.py; `limit` the most lines of roads kept.
export class Tracer {
  constructor(statements, names, {types, standardNames = [], limit = 20000}) {
    this.types = types;
    this.statements = statements.map((s) => new Statement(s, types));
    this.names = new Map([...names].map(([i, n]) => [i, displayName(n, standardNames)]));
    this.functions = new Set([...this.names.values()].filter((n) => isTracked(n, types)));
    this.copiedInPlace = types.filter((t) => !this.functions.has(`${t}::${t}(${t} const&)`));
    this.order = [];
    this.running = [];  // [frame key, call number, line] of the tracked calls running
    this.calls = 0;
    this.values = new Map();
    this.heap = new Map();  // address -> number, of the objects on the free store that are alive
    this.heapCount = 0;
    this.destroyed = [];
    this.statics = new Map();  // address -> name, of the objects of static storage
    this.stack = [];  // the instrumented frames, oldest first
    this.mainLine = 0;
    this.lineCount = 0;
    this.limit = limit;
    this.cut = false;
    this.error = null;
    this.byPointer = new Map();
    this.descriptions = new Map();  // pointer -> a parameter's or a local's description
    this.memory = null;
    this.table = null;
    this.top = 0;  // the top of the stack, where main's caller's frame ends
    this.blocks = new Map();  // the line a block of main opens on -> its lines
  }

  // The imports of the module "opdemo" that the instrumentation calls. The first error stops the
  // roads, and only them: it is kept in `error`, and the program runs on.
  imports() {
    // A description is a constant of the module, the same for every call.
    const describe = (pointer) => {
      if (!this.descriptions.has(pointer)) {
        this.descriptions.set(pointer, JSON.parse(this.string(pointer)));
      }
      return this.descriptions.get(pointer);
    };
    const guard = (hook) => (...args) => {
      if (this.error !== null) return;
      try {
        hook(...args);
      } catch (e) {
        this.error = e.message;
      }
    };
    return Object.fromEntries(Object.entries({
      enter: (fn, sp, isMain) => {
        this.stack.push({name: this.functionName(fn), sp: sp >>> 0, isMain: isMain === 1,
          args: [], locals: []});
      },
      arg_ptr: (d, value) => this.stack.at(-1).args.push({...describe(d), value: value >>> 0}),
      arg_int: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      arg_float: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      local: (d, address) => this.stack.at(-1).locals.push({...describe(d),
        address: address >>> 0}),
      static: (name, address) => this.statics.set(address >>> 0, this.string(name)),
      entered: () => {
        if (this.functions.has(this.stack.at(-1).name)) this.call();
      },
      leave: () => {
        this.stack.pop();
      },
      line: (line) => {
        this.mainLine = line;
      },
      statement: (index) => this.statementStarts(this.statements[index]),
    }).map(([name, hook]) => [name, guard(hook)]));
  }

  // What the tracer needs of the instance, once it is made: its memory and function table, and
  // the top of its stack.
  attach(instance) {
    this.memory = instance.exports.memory;
    this.table = instance.exports.__indirect_function_table;
    this.top = instance.exports.__stack_pointer?.value >>> 0;
  }

  string(pointer) {
    const bytes = new Uint8Array(this.memory.buffer);
    return utf8.decode(bytes.subarray(pointer, bytes.indexOf(0, pointer)));
  }

  functionName(pointer) {
    if (!this.byPointer.has(pointer)) {
      const index = Number(this.table.get(pointer)?.name);
      this.byPointer.set(pointer, this.names.get(index) ?? `function ${index}`);
    }
    return this.byPointer.get(pointer);
  }

  statementAt(line) {
    const s = this.statements.find((t) => t.first <= line && line <= t.last);
    if (!s) throw new Error(`main's line ${line} is in none of its statements`);
    if (this.order.at(-1) !== s) {
      this.order.push(s);
      for (const address of this.destroyed) this.heap.delete(address);
      this.destroyed = [];
    }
    return s;
  }

  static frameKey(frame) {
    return `${frame.name}@${frame.sp}`;
  }

  // Whether `address` is in `frame`'s part of the stack: from its stack pointer to its caller's.
  holds(frame, address) {
    const i = this.stack.indexOf(frame);
    return frame.sp <= address && address < (i > 0 ? this.stack[i - 1].sp : this.top);
  }

  // Whether a block of main that opens on `block` holds the statement on `line`: from the
  // statement that opens it to the brace that closes it.
  inScope(block, line) {
    if (block === 0) return true;
    if (!this.blocks.has(block)) {
      const opening = this.statements.findIndex((s) => s.first <= block && block <= s.last &&
          s.text.endsWith('{'));
      let depth = 0;
      let closing = opening;
      for (let i = opening; opening !== -1 && i < this.statements.length; ++i) {
        const text = this.statements[i].text;
        depth += text.endsWith('{') ? 1 : text === '}' ? -1 : 0;
        if (depth === 0) {
          closing = i;
          break;
        }
      }
      this.blocks.set(block, opening === -1 ? null :
        [this.statements[opening].first, this.statements[closing].last]);
    }
    const range = this.blocks.get(block);
    return !range || (range[0] <= line && line <= range[1]);
  }

  // The objects of class type that a frame's own locals are; main's those in scope at `line`.
  objects(frame, line) {
    return frame.locals.filter((l) => l.kind === 'struct' &&
        (!frame.isMain || this.inScope(l.block, line)));
  }

  // The object at `address`; `frames` run from the caller of the function that was entered out
  // to main, and `calls` gives the number of each tracked call among them by its frame key.
  name(address, frames, calls, statement) {
    const main = frames.at(-1);
    const own = this.objects(main, this.mainLine).find((l) => l.address === address);
    let local = own ? new RoadObject(own.name) : null;
    let also = null;
    for (const frame of frames.slice(0, -1)) {
      for (const object of this.objects(frame)) {
        if (object.address !== address) continue;
        if (this.holds(frame, address)) local ??= new RoadObject(object.name, frame.name);
        else also ??= [object.name, frame.name];
      }
    }
    if (local === null) {
      const holder = frames.find((f) => this.holds(f, address)) ?? null;
      if (holder === null) {
        local = new RoadObject(this.statics.get(address) ??
            `heap object ${this.heapNumber(address)}`);
      } else {
        // A tracked call by its number: two calls may have had their frames at one address.
        const key = `${calls.get(Tracer.frameKey(holder)) ?? Tracer.frameKey(holder)}#${address}`;
        if (!statement.temporaries.has(key)) {
          statement.temporaries.set(key, statement.temporaries.size + 1);
        }
        local = new RoadObject(`temporary ${statement.temporaries.get(key)}`,
            holder !== main ? holder.name : null);
      }
    }
    local.also = also;
    return local;
  }

  heapNumber(address) {
    if (!this.heap.has(address)) this.heap.set(address, ++this.heapCount);
    return this.heap.get(address);
  }

  // An argument of a call: [name, object] for a reference or an object, text for a value.
  static argument(arg, name) {
    if (arg.kind === 'pointer' || arg.kind === 'ref' || arg.kind === 'struct') {
      return [arg.name, name(arg.value)];
    }
    if (arg.kind === 'float') return `${arg.name}=${formatG(arg.value)}`;
    if (arg.kind === 'bool') return `${arg.name}=${arg.value ? 'true' : 'false'}`;
    return `${arg.name}=${arg.kind === 'uint' ? BigInt.asUintN(64, arg.value) : arg.value}`;
  }

  write(statement, line) {
    if (this.lineCount >= this.limit) {
      this.cut = true;
      return;
    }
    this.lineCount += 1;
    statement.road.push(line);
  }

  // A tracked function has been entered: writes it under its statement.
  call() {
    const frame = this.stack.at(-1);
    const mainAt = this.stack.findLastIndex((f) => f.isMain);
    if (mainAt === -1 || mainAt === this.stack.length - 1) return;  // before main or after it
    const frames = this.stack.slice(mainAt, -1).reverse();
    const statement = this.statementAt(this.mainLine);

    // The tracked calls this one runs in, outermost first.
    const callers = this.stack.slice(mainAt + 1, -1).filter((g) => this.functions.has(g.name))
        .map((g) => Tracer.frameKey(g));
    let kept = 0;
    while (kept < Math.min(callers.length, this.running.length) &&
           this.running[kept][0] === callers[kept]) {
      kept += 1;
    }
    this.running.length = kept;
    const calls = new Map(this.running.map(([key, number]) => [key, number]));
    const line = [this.running.length + 1, frame.name, frame.args.map((a) =>
      Tracer.argument(a, (address) => this.name(address, frames, calls, statement)))];
    // A second entry point of the same call is the same step.
    const plain = (l) => render(l, (f) => shortName(f, this.types));
    if (!(this.running.length && plain(this.running.at(-1)[2]) === plain(line))) {
      this.write(statement, line);
    }
    const self = line[2][0]?.[0] === 'this' ? line[2][0][1] : null;
    if (frame.name.includes('::~') && self && frames.slice(0, -1).some((f) =>
      f.name.startsWith('std::') && !this.functions.has(f.name))) {
      statement.destroyedByLibrary.add(self.name);
    }
    // A heap object is named by its number in `heap`, at the address that `this` holds.
    if (frame.name.includes('::~') && self?.name.startsWith('heap object ')) {
      this.destroyed.push(frame.args[0].value);
    }
    this.calls += 1;
    this.running.push([Tracer.frameKey(frame), this.calls, line]);
  }

  // What an afterwards line says of a local of main: the members of a type whose copies are no
  // call, "true" or "false", the heap objects that a vector of a type of TYPES holds; null for
  // any other.
  valueOf(local) {
    const view = new DataView(this.memory.buffer);
    if (local.kind === 'bool') return view.getUint8(local.address) ? 'true' : 'false';
    if (local.kind !== 'struct') return null;
    if (local.fields && this.copiedInPlace.includes(local.type)) {
      return `(${local.fields.map(([, kind, offset]) =>
        (read[kind] ? read[kind](view, local.address + offset) : '?')).join(', ')})`;
    }
    const vector = /^std::vector<(\w+),/.exec(local.type);
    if (vector && this.types.includes(vector[1]) && local.vector) {
      const {begin, end, element} = local.vector;
      const first = view.getUint32(local.address + begin, true);
      const count = (view.getUint32(local.address + end, true) - first) / element;
      return `{${Array.from({length: count}, (_, i) =>
        `heap object ${this.heapNumber(first + i * element)}`).join(', ')}}`;
    }
    return null;
  }

  // A statement starts: writes under the statement that ran last the values of main's locals
  // that it changed without a call.
  statementStarts(statement) {
    const main = this.stack.at(-1);
    const now = new Map();
    const locals = main.locals.filter((l) => l.line < statement.first &&
        this.inScope(l.block, statement.first));
    // gdb reads the innermost block first.
    for (const local of [...locals.filter((l) => l.block), ...locals.filter((l) => !l.block)]) {
      const shown = this.valueOf(local);
      if (shown !== null) now.set(local.name, shown);
    }
    const changed = [...now].filter(([n, v]) => this.values.get(n) !== v)
        .map(([n, v]) => `${n} = ${v}`);
    if (changed.length && this.order.length) {
      this.write(this.order.at(-1), `  afterwards ${changed.join(', ')}`);
    }
    this.values = now;
    this.statementAt(statement.first);
  }

  // The statements in which the standard library destroyed two objects or more: their order is
  // the library's, libc++'s here, and libstdc++ destroys a vector's elements in the other.
  libraryOrders() {
    return [...new Set(this.order.filter((s) => s.destroyedByLibrary.size > 1).map((s) => s.text))];
  }

  // The roads as tools/roads writes them.
  roads() {
    return this.order.filter((s) => s.road.length)
        .map((s) => `${[s.text, ...s.lines()].join('\n')}\n`).join('');
  }
}
