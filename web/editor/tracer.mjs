// The roads of a program built in the page, made while it runs from what its instrumentation
// reports (instrument.mjs): the same roads, by the same rules and in the same words, that
// tools/roads writes from gdb (tools/roads.py, whose functions the methods below follow, name
// for name). What gdb reads from frames and debugging information, the page has from the
// reports: each function's entry, with its stack pointer, its parameters and its locals of class
// type, and its leaving; main's line at each call; and the start of each statement of main. A
// function's name is the one the linker wrote in the module's name section, demangled as gdb
// prints it.

// The programs' types, and those of the examples beside them, as in tools/roads.py.
export const TYPES = ['Point', 'Matrix', 'UsualPoint', 'CopyOnlyMatrix'];

// The names of a module's functions, by index, from its name section.
export function functionNames(module) {
  const names = new Map();
  for (const section of WebAssembly.Module.customSections(module, 'name')) {
    const bytes = new Uint8Array(section);
    let at = 0;
    const u32 = () => {
      let value = 0;
      let shift = 0;
      let byte;
      do {
        byte = bytes[at++];
        value += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      } while (byte & 0x80);
      return value;
    };
    const decoder = new TextDecoder();
    while (at < bytes.length) {
      const id = bytes[at++];
      const size = u32();
      const end = at + size;
      if (id === 1) {
        for (let count = u32(); count > 0; --count) {
          const index = u32();
          const length = u32();
          names.set(index, decoder.decode(bytes.subarray(at, at + length)));
          at += length;
        }
      }
      at = end;
    }
  }
  return names;
}

// Whether a function is one that roads show (tools/roads.py, tracked_functions()): a member of
// one of TYPES, or an operator that takes one of them.
function isTracked(name) {
  if (TYPES.some((t) => name.startsWith(`${t}::`))) return true;
  const types = new RegExp(`\\b(?:${TYPES.join('|')})\\b`);
  return /^operator\W/.test(name) && types.test(name.slice(name.indexOf('(')));
}

// The name gdb gives a function's frame, short: operator+ for
// "Matrix::operator+(Matrix const&) const", without a return type or an ABI tag.
function shortName(name) {
  let depth = 0;
  let end = name.length;
  for (let i = 0; i < name.length; ++i) {
    const c = name[i];
    if (c === '<') depth += 1;
    else if (c === '>' && !name.slice(0, i).endsWith('operator-')) depth -= 1;
    else if (c === '(' && depth === 0 && !name.slice(0, i + 2).endsWith('operator()')) {
      end = i;
      break;
    }
  }
  let short = name.slice(0, end).replace(/\[abi:[^\]]*\]/g, '');
  depth = 0;
  for (let i = short.length - 1; i >= 0; --i) {
    const c = short[i];
    if (c === '>') depth += 1;
    else if (c === '<') depth -= 1;
    else if (c === ' ' && depth === 0 && !/operator\s*\S*$/.test(short.slice(0, i + 1)) &&
             !/\boperator$/.test(short.slice(0, i))) {
      short = short.slice(i + 1);
      break;
    }
  }
  for (const t of TYPES) {
    if (short.startsWith(`${t}::`)) short = short.slice(t.length + 2);
  }
  return short;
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

class Statement {
  constructor({first, last, text}) {
    Object.assign(this, {first, last, text});
    this.road = [];
    this.temporaries = new Map();
  }
}

// What stops the roads: a line of main that is in none of its statements.
export class TraceError extends Error {}

// Builds the roads of one run. `statements` are main's, as tools/statements.mjs reads them;
// `names` the module's function names (functionNames()); `limit` the most lines of roads kept.
export class Tracer {
  constructor(statements, names, {limit = 20000} = {}) {
    this.statements = statements.map((s) => new Statement(s));
    this.names = names;
    this.functions = new Set([...names.values()].filter(isTracked));
    this.copiedInPlace = TYPES.filter((t) => !this.functions.has(`${t}::${t}(${t} const&)`));
    this.order = [];
    this.running = [];  // [frame key, line] of the tracked calls running, outermost first
    this.values = new Map();
    this.stack = [];  // the instrumented frames, oldest first
    this.mainLine = 0;
    this.lines = 0;
    this.limit = limit;
    this.cut = false;
    this.error = null;
    this.byPointer = new Map();
    this.memory = null;
    this.table = null;
    this.top = 0;  // the top of the stack, where main's caller's frame ends
    // Which statements each block of main that opens on a line holds, for its locals' scope.
    this.blocks = new Map();
  }

  // The imports of the module "opdemo" that the instrumentation calls. The first error stops the
  // roads, and only them: it is kept in `error`, and the program runs on.
  imports() {
    const describe = (pointer) => JSON.parse(this.string(pointer));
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
          args: [], locals: [], entered: false});
      },
      arg_ptr: (d, value) => this.stack.at(-1).args.push({...describe(d), value: value >>> 0}),
      arg_int: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      arg_float: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      local: (d, address) => this.stack.at(-1).locals.push({...describe(d),
        address: address >>> 0}),
      entered: () => {
        const frame = this.stack.at(-1);
        frame.entered = true;
        if (this.functions.has(frame.name)) this.call();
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
    const end = bytes.indexOf(0, pointer);
    return new TextDecoder().decode(bytes.subarray(pointer, end));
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
    if (!s) throw new TraceError(`main's line ${line} is in none of its statements`);
    if (this.order.at(-1) !== s) this.order.push(s);
    return s;
  }

  static frameKey(frame) {
    return `${shortName(frame.name)}@${frame.sp}`;
  }

  // The stack pointer of the frame that called `frame`, where `frame`'s part of the stack ends.
  olderSp(frame) {
    const i = this.stack.indexOf(frame);
    return i > 0 ? this.stack[i - 1].sp : this.top;
  }

  holds(frame, address) {
    return frame.sp <= address && address < this.olderSp(frame);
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

  // (name, address) of the objects that a frame's locals are; main's those in scope at `line`.
  objects(frame, line) {
    return frame.locals.filter((l) => !frame.isMain || this.inScope(l.block, line));
  }

  // The name of the object at `address`; `frames` run from the caller of the function that was
  // entered out to main.
  name(address, frames, statement) {
    const main = frames.at(-1);
    let local = this.objects(main, this.mainLine).find((l) => l.address === address)?.name ??
        null;
    let also = null;
    for (const frame of frames.slice(0, -1)) {
      for (const object of this.objects(frame)) {
        if (object.address !== address) continue;
        const name = `${object.name} of ${shortName(frame.name)}`;
        if (this.holds(frame, address)) local ??= name;
        else also ??= name;
      }
    }
    if (local === null) {
      const holder = frames.find((f) => this.holds(f, address)) ?? null;
      const key = `${holder ? Tracer.frameKey(holder) : ''}#${address}`;
      if (!statement.temporaries.has(key)) {
        statement.temporaries.set(key, statement.temporaries.size + 1);
      }
      local = `temporary ${statement.temporaries.get(key)}`;
      if (holder !== null && holder !== main) local += ` in ${shortName(holder.name)}`;
    }
    return local + (also ? ` (also ${also})` : '');
  }

  argument(arg, frames, statement) {
    if (arg.kind === 'pointer' || arg.kind === 'ref' || arg.kind === 'struct') {
      return `${arg.name}=${this.name(arg.value, frames, statement)}`;
    }
    if (arg.kind === 'float') return `${arg.name}=${formatG(arg.value)}`;
    const value = arg.kind === 'uint' ? BigInt.asUintN(64, arg.value) : arg.value;
    return `${arg.name}=${value}`;
  }

  write(statement, line) {
    if (this.lines >= this.limit) {
      this.cut = true;
      return;
    }
    this.lines += 1;
    statement.road.push(line);
  }

  // A tracked function has been entered: writes it under its statement.
  call() {
    const frame = this.stack.at(-1);
    const mainAt = this.stack.findLastIndex((f) => f.isMain);
    if (mainAt === -1 || mainAt === this.stack.length - 1) return;  // before main or after it
    const frames = this.stack.slice(mainAt, -1).reverse();
    const statement = this.statementAt(this.mainLine);
    const args = frame.args.map((a) => this.argument(a, frames, statement));
    const line = [frame.name, ...args].join('  ');

    const callers = frames.slice(0, -1).reverse().filter((g) => this.functions.has(g.name))
        .map((g) => Tracer.frameKey(g));
    let kept = 0;
    while (kept < Math.min(callers.length, this.running.length) &&
           this.running[kept][0] === callers[kept]) {
      kept += 1;
    }
    this.running.length = kept;
    // A second entry point of the same call is the same step.
    if (!(this.running.length && this.running.at(-1)[1] === line)) {
      this.write(statement, '  '.repeat(this.running.length + 1) + line);
    }
    this.running.push([Tracer.frameKey(frame), line]);
  }

  // The value of a local of a type whose copies are no call: "(2, 3)".
  value(local) {
    const view = new DataView(this.memory.buffer);
    const read = {
      f64: (at) => formatG(view.getFloat64(at, true)), f32: (at) => formatG(view.getFloat32(at, true)),
      i8: (at) => view.getInt8(at), u8: (at) => view.getUint8(at),
      i16: (at) => view.getInt16(at, true), u16: (at) => view.getUint16(at, true),
      i32: (at) => view.getInt32(at, true), u32: (at) => view.getUint32(at, true),
      i64: (at) => view.getBigInt64(at, true), u64: (at) => view.getBigUint64(at, true),
    };
    return `(${local.fields.map(([, kind, offset]) =>
      (read[kind] ? read[kind](local.address + offset) : '?')).join(', ')})`;
  }

  // A statement starts: writes under the statement that ran last the values of main's locals
  // that it changed without a call.
  statementStarts(statement) {
    const main = this.stack.at(-1);
    const now = new Map();
    const locals = this.objects(main, statement.first).filter((l) => l.line < statement.first &&
        l.fields && this.copiedInPlace.includes(l.type));
    // gdb reads the innermost block first.
    for (const local of [...locals.filter((l) => l.block), ...locals.filter((l) => !l.block)]) {
      now.set(local.name, this.value(local));
    }
    const changed = [...now].filter(([n, v]) => this.values.get(n) !== v)
        .map(([n, v]) => `${n} = ${v}`);
    if (changed.length && this.order.length) {
      this.write(this.order.at(-1), `  afterwards ${changed.join(', ')}`);
    }
    this.values = now;
    this.statementAt(statement.first);
  }

  // The roads as tools/roads writes them.
  roads() {
    return this.order.filter((s) => s.road.length)
        .map((s) => [s.text, ...s.road].join('\n') + '\n').join('');
  }
}
