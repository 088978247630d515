// The roads of a program built in the page, made while it runs from what its instrumentation
// reports (web/shared/instrument.mjs), by the rules of tools/roads.mjs, which tools/roads makes
// gdb's by too: this module only gives that module, in its words, what tools/roads.py reads from
// gdb. What gdb reads from frames and debugging information, the page has from the reports: each
// function's entry, with its stack pointer, its parameters and its locals of class type, and its
// leaving, or an exception's reaching one of its handlers or cleanups; main's line at each call;
// the start of each statement of main; and the objects of static storage that main names. It
// also counts what gdb does not show, each allocation (the runtime's operator new reports them),
// for the first run of each statement of main. The program's own types come from its units' debugging
// information and its own files, as tools/roads.mjs tells them.
import {
  RoadBuilder, constructorName, functionName, isTracked, ownTypes, programFiles,
  templateArgument,
} from '../../../../tools/roads.mjs';

const utf8 = new TextDecoder();

// A member function was entered with a null `this`: the program is stopped, as a native build
// most likely would be, where the page's memory would let it read and write from address 0 on.
export class NullThis extends Error {
  constructor(fn) {
    super(`${fn} was called on a null pointer`);
    this.function = fn;
  }
}

// What a field of each kind that instrument.mjs's layout() gives is, as a road's rules take it.
const fieldOf = {
  f64: (view, at) => ['float', view.getFloat64(at, true)],
  f32: (view, at) => ['float', view.getFloat32(at, true)],
  i8: (view, at) => ['int', view.getInt8(at)], u8: (view, at) => ['int', view.getUint8(at)],
  i16: (view, at) => ['int', view.getInt16(at, true)],
  u16: (view, at) => ['int', view.getUint16(at, true)],
  i32: (view, at) => ['int', view.getInt32(at, true)],
  u32: (view, at) => ['int', view.getUint32(at, true)],
  i64: (view, at) => ['int', view.getBigInt64(at, true)],
  u64: (view, at) => ['int', view.getBigUint64(at, true)],
  bool: (view, at) => ['bool', view.getUint8(at) !== 0],
};

// The tracer of one run. `statements` are main's, as tools/statements.mjs reads them; `names`
// the module's function names by index (module-names.mjs); `main` the path of main's file,
// `files` every file of the program by path, `units` each unit's types and locals; `lines` the
// most lines of roads kept.
export class Tracer {
  constructor({statements, names, main, files, units, lines}) {
    const locals = [...new Set(units.flatMap((u) => u.locals))];
    const own = programFiles(main, (file) => files[file] ?? null, Object.keys(files));
    const types = ownTypes(units.flatMap((u) => u.types), own);
    this.names = names;
    // A function that a road shows names one of the types: the others, most of the module's,
    // the standard library's, are not asked about.
    const words = types.map(constructorName);
    const tracked = [...new Set([...names.values()].filter((n) => words.some((w) =>
      n.includes(w))).map((n) => functionName(n, locals)))].filter((n) => isTracked(n, types));
    this.types = new Set(types);
    this.builder = new RoadBuilder({statements, types, tracked, locals, lines});
    this.statements = statements;
    this.stack = [];  // the instrumented frames, oldest first
    this.mainLine = 0;
    this.statics = new Map();  // address -> name, of the objects of static storage
    this.error = null;
    this.byPointer = new Map();
    this.descriptions = new Map();  // pointer -> a parameter's or a local's description
    this.memory = null;
    this.table = null;
    this.top = 0;  // the top of the stack, where main's caller's frame ends
    this.blocks = new Map();  // the line a block of main opens on -> its lines
    // The allocations of each statement's first run, by its text; and the statement that counts
    // those made now, null where none is in its first run.
    this.allocations = {};
    this.counting = null;
  }

  // A statement of main starts: its first run counts its allocations, till the next starts.
  starts(index) {
    const {text} = this.statements[index];
    const first = !Object.hasOwn(this.allocations, text);
    if (first) this.allocations[text] = 0;
    this.counting = first ? text : null;
    this.builder.statementStarts(index, this.mainLocals(index));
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
        if (e instanceof NullThis) throw e;
        this.error = e.message;
      }
    };
    const nullThis = (description, value) => {
      if (value === 0 && description.name === 'this' && description.kind === 'pointer') {
        throw new NullThis(this.builder.display(this.stack.at(-1).name));
      }
    };
    return Object.fromEntries(Object.entries({
      enter: (fn, sp, isMain) => {
        this.stack.push({fn, name: this.functionName(fn), sp: sp >>> 0, isMain: isMain === 1,
          args: [], locals: []});
      },
      arg_ptr: (d, value) => {
        nullThis(describe(d), value >>> 0);
        this.stack.at(-1).args.push({...describe(d), value: value >>> 0});
      },
      arg_int: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      arg_float: (d, value) => this.stack.at(-1).args.push({...describe(d), value}),
      local: (d, address) => this.stack.at(-1).locals.push({...describe(d),
        address: address >>> 0}),
      static: (name, address) => this.statics.set(address >>> 0, this.string(name)),
      entered: () => {
        if (this.builder.tracks(this.stack.at(-1).name)) this.call();
      },
      leave: () => {
        this.stack.pop();
      },
      // An exception has reached a handler or a cleanup of this frame: the frames above it,
      // which it ended, reported no leaving.
      unwound: (fn, sp) => {
        const at = this.stack.findLastIndex((f) => f.fn === fn && f.sp === sp >>> 0);
        if (at !== -1) this.stack.length = at + 1;
      },
      line: (line) => {
        this.mainLine = line;
      },
      statement: (index) => this.starts(index),
      allocate: () => {
        if (this.counting !== null) this.allocations[this.counting] += 1;
      },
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

  // A frame as tools/roads.mjs takes it: `at` its index in the stack. Made once for each frame but
  // main's, whose objects in scope change with its line.
  frame(at) {
    const frame = this.stack[at];
    if (frame.view && !frame.isMain) return frame.view;
    frame.view = {function: frame.name, sp: frame.sp,
      end: at > 0 ? this.stack[at - 1].sp : this.top,
      objects: frame.locals.filter((l) => !frame.isMain || this.inScope(l.block, this.mainLine))
          .map((l) => ({name: l.name, address: l.address}))};
    // The parameters of class type that it holds in its own frame: copies passed by value.
    for (const arg of frame.args) {
      if (arg.kind === 'struct' && frame.view.sp <= arg.value && arg.value < frame.view.end) {
        frame.view.objects.push({name: arg.name, address: arg.value});
      }
    }
    return frame.view;
  }

  argument(arg) {
    if (['pointer', 'ref', 'struct'].includes(arg.kind)) {
      const found = {name: arg.name, address: arg.value};
      if (this.statics.has(arg.value)) found.static = this.statics.get(arg.value);
      return found;
    }
    if (arg.kind === 'float') return {name: arg.name, float: arg.value};
    if (arg.kind === 'enum' && arg.enumerators[arg.value] !== undefined) {
      return {name: arg.name, enum: arg.enumerators[arg.value]};
    }
    if (arg.kind === 'bool') return {name: arg.name, bool: arg.value !== 0n};
    return {name: arg.name, int: arg.kind === 'uint' ? BigInt.asUintN(64, arg.value) : arg.value};
  }

  // A tracked function has been entered.
  call() {
    const mainAt = this.stack.findLastIndex((f) => f.isMain);
    const last = this.stack.length - 1;
    if (mainAt === -1 || mainAt === last) return;  // before main or after it
    const callee = this.stack[last];
    const frames = () => {
      const found = [];
      for (let at = last - 1; at >= mainAt; --at) found.push(this.frame(at));
      return found;
    };
    const own = this.frame(last);
    this.builder.call({line: this.mainLine, frames, callee: {function: callee.name, sp: callee.sp,
      end: own.end, objects: own.objects, args: callee.args.map((a) => this.argument(a))}});
  }

  // Main's locals as the statement `index` starts, declared before it and in scope, with what an
  // afterwards line may show of them.
  mainLocals(index) {
    const main = this.stack.at(-1);
    const first = this.statements[index].first;
    const view = new DataView(this.memory.buffer);
    return main.locals.filter((l) => ['struct', 'bool'].includes(l.kind) && l.line < first &&
        this.inScope(l.block, first)).map((l) => {
      const local = {name: l.name, line: l.line, depth: l.depth, type: l.type};
      if (l.kind === 'bool') {
        local.bool = view.getUint8(l.address) !== 0;
      } else if (l.kind === 'struct') {
        local.fields = l.fields && l.fields.every(([, kind]) => fieldOf[kind]) ?
          l.fields.map(([, kind, offset]) => fieldOf[kind](view, l.address + offset)) : null;
        if (l.vector && this.types.has(templateArgument(l.type))) {
          const {begin, end, element} = l.vector;
          const start = view.getUint32(l.address + begin, true);
          const count = (view.getUint32(l.address + end, true) - start) / element;
          local.vector = Array.from({length: count}, (_, i) => start + i * element);
        }
      }
      return local;
    });
  }

  // What the run gave: {roads, cut, libraryOrders, allocations}.
  result() {
    return {roads: this.builder.roads(), cut: this.builder.cut,
      libraryOrders: this.builder.libraryOrders(), allocations: this.allocations};
  }
}
