// The instrumentation that lets a program built in the page write its own roads (the runner's
// tracer.mjs reads what it reports): a rewrite of the LLVM IR that clang makes at -O0 with -g,
// before the IR is compiled to an object. The site build runs it on the programs' sources, the
// page on those a learner changed. It also reads from the IR the types that the debugging
// information declares, with their files, from which the tracer tells the program's own types
// (tools/roads.mjs), and the classes local to main.
//
// Each function defined in the module reports, on entry, itself and its frame (the stack pointer
// once its own frame is made), then each of its parameters, with the name and the type the
// debugging information gives it, and the address of each of its locals of class type, the
// objects it may build or hold; before each return it reports that it leaves. main reports too
// its locals of bool, and the objects of static storage of class type that the module names
// (std::cout); each of its calls first reports main's line, where gdb would find main's frame at
// that call, and the first instruction of each of its statements, as the statement reader
// (tools/statements.mjs) finds them, reports that the statement starts: what tools/roads learns
// from gdb's breakpoints and frames, the page learns from these reports. The hooks are imports
// from the module "opdemo".
//
// Built with WebAssembly's exceptions, a function's handlers and cleanups are funclets: each of
// them reports, once its pad has begun, that unwinding has reached the function, so that the
// tracer drops the frames that the exception ended, which report no leaving; each hook called in
// a funclet names it, as every call there must. A pad that clang makes to call std::terminate
// where an exception leaves a noexcept function catches the exception instead, and hands it to
// __opdemo_terminate (the runtime's), so that terminate names the exception's type as it does
// natively, where the cleanup that clang makes for WebAssembly cannot reach the exception.
//
// Enough of the IR for clang's output at -O0: one instruction a line but for the second line of
// an invoke and a switch's table, every local in an alloca of the entry block, every parameter
// stored there before anything else runs, and records #dbg_declare for the variables.

import {asGdb} from '../../tools/roads.mjs';

const hooks = {
  enter: '(ptr, ptr, i32)',  // the function, its stack pointer, 1 for main
  static: '(ptr, ptr)',  // main's: the name of an object of static storage, its address
  arg_ptr: '(ptr, ptr)',  // a description, then this, a reference's object or a class's address
  arg_int: '(ptr, i64)',
  arg_float: '(ptr, double)',
  local: '(ptr, ptr)',  // a description, then the object's address
  entered: '()',
  leave: '()',
  unwound: '(ptr, ptr)',  // the function, its stack pointer: an exception reached its handler
  line: '(i32)',
  statement: '(i32)',
  tick: '()',  // a loop goes round again
};

// The fields of a metadata node's body, `name: "r", arg: 1, type: !92`, as a Map of their texts.
function fields(body) {
  const found = new Map();
  let depth = 0;
  let from = 0;
  let quoted = false;
  for (let i = 0; i <= body.length; ++i) {
    const c = body[i];
    if (quoted) {
      if (c === '\\') i += 1;
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === '(' || c === '{') depth += 1;
    else if (c === ')' || c === '}') depth -= 1;
    else if ((c === ',' && depth === 0) || i === body.length) {
      const part = body.slice(from, i).trim();
      const colon = part.indexOf(':');
      if (colon > 0) found.set(part.slice(0, colon), part.slice(colon + 1).trim());
      from = i + 1;
    }
  }
  return found;
}

const unquote = (text) => text?.replace(/^"|"$/g, '').replace(/\\([0-9A-Fa-f]{2})/g,
    (whole, hex) => String.fromCharCode(parseInt(hex, 16)));

// The metadata of a module: `!N = [distinct] !Kind(fields)`, read as {kind, fields} on demand.
function metadata(lines) {
  const text = new Map();
  for (const line of lines) {
    const match = /^!(\d+) = (?:distinct )?(.*)$/.exec(line);
    if (match) text.set(`!${match[1]}`, match[2]);
  }
  const parsed = new Map();
  const md = (ref) => {
    if (!ref || !text.has(ref)) return null;
    if (!parsed.has(ref)) {
      const match = /^!(\w+)\((.*)\)$/.exec(text.get(ref));
      parsed.set(ref, match ? {kind: match[1], fields: fields(match[2])} : {kind: null,
        fields: new Map()});
    }
    return parsed.get(ref);
  };
  md.raw = (ref) => text.get(ref);
  return md;
}

// A type with its typedefs and qualifiers taken off, as gdb's strip_typedefs() leaves it.
function stripped(node, md) {
  while (node?.kind === 'DIDerivedType' && /DW_TAG_(?:typedef|const_type|volatile_type)/
      .test(node.fields.get('tag'))) {
    node = md(node.fields.get('baseType'));
  }
  return node;
}

// What a basic type's encoding makes of its values: 'float', 'bool', 'int' or 'uint'; null for
// another encoding, or a node that is no basic type.
function basicKind(node) {
  const encoding = node?.kind === 'DIBasicType' ? node.fields.get('encoding') : '';
  if (encoding === 'DW_ATE_float') return 'float';
  if (encoding === 'DW_ATE_boolean') return 'bool';
  if (/DW_ATE_signed/.test(encoding)) return 'int';
  if (/DW_ATE_unsigned/.test(encoding)) return 'uint';
  return null;
}

// What a road shows of a value of this type (tools/roads.py, argument()): 'pointer', 'ref',
// 'struct', 'enum', 'float', 'int', 'uint' or 'bool', or null for none (void).
function typeKind(ref, md) {
  const node = stripped(md(ref), md);
  if (!node) return null;
  const tag = node.fields.get('tag');
  if (node.kind === 'DIBasicType') return basicKind(node);
  if (tag === 'DW_TAG_pointer_type') return 'pointer';
  if (/DW_TAG_(?:rvalue_)?reference_type/.test(tag)) return 'ref';
  if (node.kind === 'DICompositeType' && /DW_TAG_(?:class|structure)_type/.test(tag)) {
    return 'struct';
  }
  if (node.kind === 'DICompositeType' && tag === 'DW_TAG_enumeration_type') return 'enum';
  return null;
}

// An enumeration's values, each by the name gdb writes it by: a scoped one's with its type
// ("Light::red"), another's with the scope it is declared in ("ns::red").
function enumerators(ref, md) {
  const node = stripped(md(ref), md);
  const scoped = /DIFlagEnumClass/.test(node.fields.get('flags') ?? '');
  const type = qualifiedName(node, md);
  const scope = scoped ? `${type}::` : type.includes('::') ?
    type.slice(0, type.lastIndexOf('::') + 2) : '';
  return Object.fromEntries(elementsOf(node, md).filter((e) => e?.kind === 'DIEnumerator')
      .map((e) => [e.fields.get('value'), `${scope}${unquote(e.fields.get('name'))}`]));
}

// The nodes of what a class's node lists as its elements: its members, its bases, its functions.
function elementsOf(node, md) {
  const elements = /^!\{(.*)\}$/.exec(md.raw(node?.fields.get('elements')) ?? '')?.[1] ?? '';
  return elements.split(',').map((e) => md(e.trim()));
}

// The fields of a class that a road's `afterwards` line shows, of its `elements`: [name, kind,
// byte offset], kind 'f32', 'f64', 'iN', 'uN' or 'bool'; null where a field is of another kind
// or the class has a base.
function layout(elements, md) {
  const members = [];
  for (const member of elements) {
    if (member?.kind !== 'DIDerivedType') continue;
    const tag = member.fields.get('tag');
    if (tag === 'DW_TAG_inheritance') return null;
    if (tag !== 'DW_TAG_member' || /DIFlagStaticMember/.test(member.fields.get('flags') ?? '')) {
      continue;
    }
    const type = stripped(md(member.fields.get('baseType')), md);
    const bits = Number(type?.fields.get('size') ?? 0);
    const kind = {float: `f${bits}`, bool: 'bool', int: `i${bits}`,
      uint: `u${bits}`}[basicKind(type)];
    if (!kind) return null;
    members.push([unquote(member.fields.get('name')), kind,
      Number(member.fields.get('offset') ?? 0) / 8]);
  }
  return members;
}

// A type's name with its namespaces and classes, as gdb writes it: "std::vector<Matrix,
// std::allocator<Matrix> >" (names.mjs makes libc++'s std::__2 std).
function qualifiedName(node, md) {
  const parts = [unquote(node?.fields.get('name')) ?? ''];
  for (let scope = md(node?.fields.get('scope')); scope; scope = md(scope.fields.get('scope'))) {
    if (!/^DI(?:Namespace|CompositeType)$/.test(scope.kind)) break;
    parts.unshift(unquote(scope.fields.get('name')) ?? '(anonymous namespace)');
  }
  return asGdb(parts.join('::'));
}

// For libc++'s vector, of its `elements`, where the vector's elements are: {begin, end,
// element}, the offsets of its pointers to the first element and past the last, and the size of
// an element; or null.
function vectorLayout(elements, md) {
  const members = new Map(elements.filter((m) =>
    m?.kind === 'DIDerivedType' && m.fields.get('tag') === 'DW_TAG_member')
      .map((m) => [unquote(m.fields.get('name')), m]));
  const [begin, end] = [members.get('__begin_'), members.get('__end_')];
  const pointer = stripped(md(begin?.fields.get('baseType')), md);
  const pointee = stripped(md(pointer?.fields.get('baseType')), md);
  if (!begin || !end || !pointee?.fields.get('size')) return null;
  return {begin: Number(begin.fields.get('offset') ?? 0) / 8,
    end: Number(end.fields.get('offset') ?? 0) / 8,
    element: Number(pointee.fields.get('size')) / 8};
}

// A function's head: its name as the IR spells it, its parameters [{type, name}] and its !dbg.
function functionHead(line) {
  const match = /^define .*?(@(?:"(?:[^"\\]|\\.)*"|[\w.$-]+))\((.*)$/.exec(line);
  if (!match) return null;
  const rest = match[2];
  let depth = 1;
  let end = 0;
  for (; end < rest.length && depth > 0; ++end) {
    if (rest[end] === '(') depth += 1;
    else if (rest[end] === ')') depth -= 1;
  }
  const list = rest.slice(0, end - 1);
  const parameters = [];
  depth = 0;
  let from = 0;
  for (let i = 0; i <= list.length; ++i) {
    if (list[i] === '(') depth += 1;
    else if (list[i] === ')') depth -= 1;
    else if ((list[i] === ',' && depth === 0) || i === list.length) {
      const part = list.slice(from, i).trim();
      const name = /(%[\w.$-]+)$/.exec(part)?.[1];
      if (part) parameters.push({type: part.split(' ')[0], name});
      from = i + 1;
    }
  }
  return {name: match[1], parameters, dbg: /!dbg (!\d+) \{$/.exec(rest)?.[1] ?? null};
}

// The name of a variable from its symbol in the IR, as gdb writes it: "std::cout" for
// _ZNSt3__24coutE, "g" for g; null for a symbol that is not a variable's plain nested name.
function variableName(symbol) {
  if (!symbol.startsWith('_Z')) return symbol;
  const parts = [];
  let at = 2;
  const nested = symbol[at] === 'N';
  if (nested) at += 1;
  while (at < symbol.length && symbol[at] !== 'E') {
    if (symbol.startsWith('St', at)) {
      parts.push('std');
      at += 2;
      continue;
    }
    const length = /^\d+/.exec(symbol.slice(at))?.[0];
    if (!length) return null;
    at += length.length;
    parts.push(symbol.slice(at, at + Number(length)));
    at += Number(length);
    if (!nested) break;
  }
  if (at !== symbol.length - (nested ? 1 : 0)) return null;
  return asGdb(parts.join('::'));
}

// The path of a file that the debugging information names, as the compile's file tree names it.
function filePath(node) {
  const name = unquote(node?.fields.get('filename')) ?? '';
  const directory = unquote(node?.fields.get('directory')) ?? '';
  return name.startsWith('/') || !directory || directory === '/' ? name : `${directory}/${name}`;
}

// The types that the module's debugging information declares in the files of the compile's own
// tree, [{name, file}] (the system's headers, under /usr, declare none of a program's own), and
// the names of the classes local to main.
function declaredTypes(lines, md) {
  const types = new Map();  // a type's name and file -> the type
  const locals = new Set();
  for (const line of lines) {
    const match = /^(!\d+) = (?:distinct )?!DICompositeType\(/.exec(line);
    const node = match && md(match[1]);
    const tag = node?.fields.get('tag') ?? '';
    if (!/DW_TAG_(?:class|structure|union|enumeration)_type/.test(tag) ||
        !node.fields.has('name')) {
      continue;
    }
    const file = filePath(md(node.fields.get('file')));
    if (file.startsWith('/')) continue;
    // A class local to main, which gdb names by its name alone, as qualifiedName() does.
    const scope = md(node.fields.get('scope'));
    const name = qualifiedName(node, md);
    if (scope?.kind === 'DISubprogram' && unquote(scope.fields.get('name')) === 'main') {
      locals.add(name);
    }
    types.set(`${name}\n${file}`, {name, file});
  }
  return {types: [...types.values()], locals: [...locals]};
}

// The IR's c"..." form of a string.
const irString = (text) => {
  const bytes = new TextEncoder().encode(text);
  let out = '';
  for (const b of bytes) {
    out += b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c ? String.fromCharCode(b) :
      `\\${b.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return {text: `c"${out}\\00"`, length: bytes.length + 1};
};

// The instructions of a function's body, each [first line, last line] of its text: an invoke
// goes on over the next line, a switch over its table.
function instructions(body) {
  const found = [];
  for (let i = 0; i < body.length; ++i) {
    const line = body[i];
    if (!/^ {2}\S/.test(line) || /^ {2}(?:\]|to label)/.test(line)) continue;
    let last = i;
    if (/^ {2}(?:%[\w.$-]+ = )?invoke /.test(line) && !/ to label /.test(line)) last = i + 1;
    else if (/\[$/.test(line)) while (last < body.length && !/^ {2}\]/.test(body[last])) last += 1;
    found.push([i, last]);
  }
  return found;
}

// Rewrites `ir`, the text of a module. `main` is null, or where the module defines main, the
// statements of main as tools/statements.mjs reads them, [{first, last, text}]: the hook
// `statement` reports each by its index in that list. With `ticks`, each loop reports each time
// it goes round again, so that the runner may stop a loop that never ends, and pass on what the
// program wrote meanwhile. Returns {text, types, locals}: the IR rewritten, the types its
// debugging information declares, [{name, file}], and the classes local to main.
export function instrument(ir, main = null, {ticks = false} = {}) {
  const lines = ir.split('\n');
  const md = metadata(lines);
  const strings = [];
  const constant = (text) => {
    const {text: body, length} = irString(text);
    strings.push(`@__opdemo.s${strings.length} = private unnamed_addr constant [${length} x i8] ` +
        body);
    return `@__opdemo.s${strings.length - 1}`;
  };
  let counter = 0;
  const fresh = () => `%__opdemo.${counter++}`;
  // The module's variables of class type, by their symbols and names.
  const globals = [];
  for (const line of lines) {
    const match = /^(@(?:"[^"]*"|[\w.$-]+)) = (?:[a-z_]+ )*global %/.exec(line);
    const name = match && variableName(match[1].slice(1).replace(/^"|"$/g, ''));
    if (name && !match[1].startsWith('@.')) globals.push([match[1], name]);
  }
  const out = [];
  for (let at = 0; at < lines.length; ++at) {
    const head = /^define /.test(lines[at]) ? functionHead(lines[at]) : null;
    if (!head) {
      out.push(lines[at]);
      continue;
    }
    let end = at + 1;
    while (end < lines.length && lines[end] !== '}') end += 1;
    const body = lines.slice(at + 1, end);
    const subprogram = md(head.dbg);
    const isMain = subprogram && unquote(subprogram.fields.get('name')) === 'main';
    out.push(lines[at], ...rewrite(head, body, {md, constant, fresh, globals,
      statements: isMain ? main : null, ticks}), '}');
    at = end;
  }
  const declarations = Object.entries(hooks).map(([name, parameters]) =>
    `declare void @__opdemo_${name}${parameters} "wasm-import-module"="opdemo" ` +
    `"wasm-import-name"="${name}"`);
  return {text: [...out, ...strings, ...declarations, 'declare ptr @llvm.stacksave.p0()',
    'declare void @__opdemo_terminate(ptr)',
    ...(lines.some((l) => l.startsWith('declare ptr @llvm.wasm.get.exception(')) ? [] :
      ['declare ptr @llvm.wasm.get.exception(token)']), '']
      .join('\n'), ...declaredTypes(lines, md)};
}

// The variables of a body that the debugging information declares: [{storage, expression,
// variable}], `variable` the DILocalVariable.
function declared(body, md) {
  const found = [];
  for (const line of body) {
    const match = /^ +#dbg_declare\((\w+) (%[\w.$-]+), (!\d+), !DIExpression\((.*?)\), /.exec(line);
    if (match) found.push({storage: match[2], expression: match[4], variable: md(match[3])});
  }
  return found;
}

// The blocks of a body: [{label, first, last}], the lines of each.
function blocks(body) {
  const found = [{label: 'entry', first: 0, last: body.length - 1}];
  body.forEach((line, i) => {
    const label = /^([\w.$-]+|"[^"]*"):/.exec(line)?.[1];
    if (!label) return;
    if (i === 0) {
      found[0].label = label;
      return;
    }
    found.at(-1).last = i - 1;
    found.push({label, first: i, last: body.length - 1});
  });
  return found;
}

// The funclet of each line of a body, by its index: the token of the catchpad or cleanuppad
// whose block it is in or is reached from without unwinding, or null.
function funclets(body) {
  const list = blocks(body);
  const byLabel = new Map(list.map((b) => [b.label.replace(/^"|"$/g, ''), b]));
  const parent = new Map();  // a pad's token -> the funclet it is within, or null
  const own = new Map();  // a block -> the pad that begins it
  for (const block of list) {
    for (let i = block.first; i <= block.last; ++i) {
      const pad = /^ {2}(%[\w.$-]+) = (catchpad|cleanuppad|catchswitch) within (%[\w.$-]+|none)/
          .exec(body[i]);
      if (!pad) continue;
      parent.set(pad[1], pad[3] === 'none' ? null : pad[3]);
      if (pad[2] !== 'catchswitch') own.set(block, pad[1]);
      break;
    }
  }
  // A catchpad is within its catchswitch, which is not a funclet: its code is in the switch's.
  const outer = (token) => (parent.has(parent.get(token)) && /catchswitch/.test(
    body.find((l) => l.startsWith(`  ${parent.get(token)} = `)) ?? '') ?
    parent.get(parent.get(token)) : parent.get(token));
  const of = new Map(list.map((b) => [b, own.has(b) ? own.get(b) : undefined]));
  of.set(list[0], null);
  for (let changed = true; changed;) {
    changed = false;
    for (const block of list) {
      const funclet = of.get(block);
      if (funclet === undefined) continue;
      const text = body.slice(block.first, block.last + 1).join('\n');
      const reached = [];
      const exit = /catchret from (%[\w.$-]+) to label %([\w.$-]+|"[^"]*")/.exec(text);
      if (exit) {
        reached.push([exit[2], outer(exit[1])]);
      } else if (!/cleanupret|catchswitch/.test(text)) {
        const normal = text.replace(/ unwind label %[\w.$-]+/g, '');
        for (const [, label] of normal.matchAll(/label %([\w.$-]+|"[^"]*")/g)) {
          reached.push([label, funclet]);
        }
      }
      for (const [label, into] of reached) {
        const target = byLabel.get(label.replace(/^"|"$/g, ''));
        if (target && of.get(target) === undefined) {
          of.set(target, into);
          changed = true;
        }
      }
    }
  }
  const lines = new Map();
  for (const block of list) {
    for (let i = block.first; i <= block.last; ++i) lines.set(i, of.get(block) ?? null);
  }
  return lines;
}

// A pad that only calls std::terminate, as clang makes where an exception leaves a noexcept
// function: at `at`, its cleanuppad, its call and `unreachable` on the next two lines.
const terminatePad = (body, at) =>
  /^ {2}%[\w.$-]+ = cleanuppad within \S+ \[\]/.test(body[at]) &&
  /^ {2}call void @_ZSt9terminatev\(\)/.test(body[at + 1] ?? '') &&
  /^ {2}unreachable/.test(body[at + 2] ?? '');

function rewrite(head, body, {md, constant, fresh, globals, statements, ticks}) {
  const allocas = new Map();
  for (const line of body) {
    const match = /^ {2}(%[\w.$-]+) = alloca (.+?)(?:, align \d+)?$/.exec(line);
    if (match) allocas.set(match[1], match[2]);
  }
  const parameterNames = new Set(head.parameters.map((p) => p.name));
  const funclet = funclets(body);
  const before = new Map();  // index of a body line -> lines to put before it
  // A hook's call names the funclet it is in.
  const bundle = (index, line) => (funclet.get(index) && /^ {2}call void @__opdemo_/.test(line) ?
    `${line} [ "funclet"(token ${funclet.get(index)}) ]` : line);
  const put = (index, ...added) => before.set(index, [...(before.get(index) ?? []),
    ...added.map((line) => bundle(index, line))]);
  const replaced = new Map();  // index of a body line -> the lines that replace it

  // Where the entry block's allocas and the stores of the parameters end.
  const list = instructions(body);
  // A parameter is stored as it is, or cast first (a bool's zext to i8).
  const prologue = new Set(parameterNames);
  let entry = list.findIndex(([i]) => {
    const line = body[i];
    // The allocas, and the addresses into them where a parameter passed in parts is stored
    // (a class passed by value as its members), which compute and change nothing.
    if (/^ {2}%[\w.$-]+ = (?:alloca|getelementptr) /.test(line)) return false;
    const cast = /^ {2}(%[\w.$-]+) = (?:zext|sext|trunc|bitcast) \S+ (%[\w.$-]+) to /.exec(line);
    if (cast && prologue.has(cast[2])) {
      prologue.add(cast[1]);
      return false;
    }
    const store = /^ {2}store \S+ (%[\w.$-]+), ptr %[\w.$-]+/.exec(line);
    return !(store && prologue.has(store[1]));
  });
  if (entry === -1) entry = list.length - 1;
  const entryLine = list[entry][0];

  const sp = fresh();
  const enter = [`  ${sp} = call ptr @llvm.stacksave.p0()`,
    `  call void @__opdemo_enter(ptr ${head.name}, ptr ${sp}, i32 ${statements ? 1 : 0})`];
  const variables = declared(body, md).filter(({variable}) => variable &&
      variable.fields.has('name') && !unquote(variable.fields.get('name')).startsWith('__'));
  const argument = (v) => Number(v.variable.fields.get('arg') ?? 0);
  // The address of a variable's object, or of the value it holds, where known on entry.
  const address = ({storage, expression}) => {
    if (expression === '' && (allocas.has(storage) || parameterNames.has(storage))) return storage;
    if (expression === 'DW_OP_deref' && allocas.get(storage) === 'ptr') {
      const loaded = fresh();
      enter.push(`  ${loaded} = load ptr, ptr ${storage}`);
      return loaded;
    }
    return null;
  };
  const parameters = variables.filter((v) => argument(v) > 0)
      .sort((a, b) => argument(a) - argument(b));
  for (const v of parameters) {
    const name = unquote(v.variable.fields.get('name'));
    const kind = typeKind(v.variable.fields.get('type'), md);
    if (!kind) continue;
    const description = constant(JSON.stringify(kind === 'enum' ? {name, kind,
      enumerators: enumerators(v.variable.fields.get('type'), md)} : {name, kind}));
    const stored = allocas.get(v.storage);
    if (kind === 'struct') {
      const at = address(v);
      if (at) enter.push(`  call void @__opdemo_arg_ptr(ptr ${description}, ptr ${at})`);
      continue;
    }
    // A pointer other than this is left out, as tools/roads leaves it.
    if (!stored || v.expression !== '' || (kind === 'pointer' && name !== 'this')) continue;
    const value = fresh();
    enter.push(`  ${value} = load ${stored}, ptr ${v.storage}`);
    if (kind === 'pointer' || kind === 'ref') {
      enter.push(`  call void @__opdemo_arg_ptr(ptr ${description}, ptr ${value})`);
    } else if (kind === 'float') {
      let wide = value;
      if (stored === 'float') {
        wide = fresh();
        enter.push(`  ${wide} = fpext float ${value} to double`);
      }
      if (/^(?:float|double)$/.test(stored)) {
        enter.push(`  call void @__opdemo_arg_float(ptr ${description}, double ${wide})`);
      }
    } else if (/^i(?:1|8|16|32|64)$/.test(stored)) {
      let wide = value;
      if (stored !== 'i64') {
        wide = fresh();
        enter.push(`  ${wide} = ${kind === 'uint' || kind === 'bool' ? 'zext' : 'sext'} ${
          stored} ${value} to i64`);
      }
      enter.push(`  call void @__opdemo_arg_int(ptr ${description}, i64 ${wide})`);
    }
  }
  // The locals that a road may name, passed by reference: of class, enumeration or number type;
  // and in main, what an afterwards line gives of those of class type and of bool.
  for (const v of variables.filter((x) => argument(x) === 0)) {
    const type = v.variable.fields.get('type');
    const kind = typeKind(type, md);
    if (!kind || kind === 'pointer' || kind === 'ref') continue;
    const at = address(v);
    if (!at) continue;
    const scope = md(v.variable.fields.get('scope'));
    const node = stripped(md(type), md);
    const description = {
      name: unquote(v.variable.fields.get('name')),
      kind,
      type: kind === 'struct' ? qualifiedName(node, md) : kind,
      line: Number(v.variable.fields.get('line') ?? 0),
      // The line where the block that holds it opens, 0 for the function's own, and how many
      // blocks inside the function's own that block is.
      block: scope?.kind === 'DILexicalBlock' ? Number(scope.fields.get('line') ?? 0) : 0,
      depth: 0,
    };
    for (let b = scope; b?.kind === 'DILexicalBlock'; b = md(b.fields.get('scope'))) {
      description.depth += 1;
    }
    if (statements && kind === 'struct') {
      const elements = elementsOf(node, md);
      // A class that the module only declares has no members to read.
      description.fields = /DIFlagFwdDecl/.test(node.fields.get('flags') ?? '') ? null :
        layout(elements, md);
      description.vector = vectorLayout(elements, md);
    }
    enter.push(`  call void @__opdemo_local(ptr ${constant(JSON.stringify(description))}, ` +
        `ptr ${at})`);
  }
  // In main, the objects of static storage of class type that the module names, std::cout.
  for (const [symbol, name] of statements ? globals : []) {
    enter.push(`  call void @__opdemo_static(ptr ${constant(name)}, ptr ${symbol})`);
  }
  enter.push('  call void @__opdemo_entered()');
  put(entryLine, ...enter);

  // Each handler and cleanup reports that unwinding reached this frame, before it calls
  // anything; a pad of terminate's hands the exception to the runtime's terminate.
  for (const block of blocks(body)) {
    const at = body.findIndex((line, i) => i >= block.first && i <= block.last &&
        /^ {2}%[\w.$-]+ = (?:catchpad|cleanuppad) /.test(line));
    if (at === -1) continue;
    if (terminatePad(body, at)) {
      const token = /^ {2}(%[\w.$-]+) = cleanuppad within (\S+) \[\](.*)$/.exec(body[at]);
      const [pad, exception, name] = [fresh(), fresh(), fresh().slice(1)];
      replaced.set(at, [`  ${token[1]} = catchswitch within ${token[2]} [label %${name}] ` +
        `unwind to caller${token[3]}`, '', `${name}:`,
      `  ${pad} = catchpad within ${token[1]} [ptr null]`,
      `  ${exception} = call ptr @llvm.wasm.get.exception(token ${pad})`,
      `  call void @__opdemo_terminate(ptr ${exception}) [ "funclet"(token ${pad}) ]`]);
      replaced.set(at + 1, []);
      continue;
    }
    const call = body.findIndex((line, i) => i > at && i <= block.last &&
        !/^ {2}(?:%[\w.$-]+ = )?(?:call \S+ @llvm\.|store |load |icmp )/.test(line) &&
        !/^ +#dbg_/.test(line));
    if (call !== -1) put(call, `  call void @__opdemo_unwound(ptr ${head.name}, ptr ${sp})`);
  }
  const lineOf = (text) => {
    const location = md(/!dbg (!\d+)/.exec(text)?.[1]);
    if (location?.kind !== 'DILocation' || location.fields.has('inlinedAt')) return 0;
    return Number(location.fields.get('line') ?? 0);
  };
  const starts = new Set();
  list.forEach(([first, last], n) => {
    if (replaced.has(first)) return;
    const text = body.slice(first, last + 1).join('\n');
    if (/^ {2}ret /.test(body[first])) put(first, '  call void @__opdemo_leave()');
    // clang marks the branch back to a loop's head, its latch, with !llvm.loop.
    if (ticks && /^ {2}br .*!llvm\.loop !\d+/.test(body[first])) {
      put(first, '  call void @__opdemo_tick()');
    }
    if (!statements) return;
    const line = lineOf(text);
    const startable = !/^ {2}(?:%[\w.$-]+ = )?(?:phi|landingpad|catchpad|cleanuppad|catchswitch) /
        .test(body[first]);
    const index = line ? statements.findIndex((s) => s.first <= line && line <= s.last) : -1;
    if (index !== -1 && !starts.has(index) && statements[index].text !== '}' && startable) {
      starts.add(index);
      // Nothing of a statement may run before the function's entry is reported.
      put(n < entry ? entryLine : first, `  call void @__opdemo_statement(i32 ${index})`);
    }
    if (line && /^ {2}(?:%[\w.$-]+ = )?(?:tail )?(?:call|invoke) /.test(body[first]) &&
        !/@llvm\./.test(body[first])) {
      put(first, `  call void @__opdemo_line(i32 ${line})`);
    }
  });
  return body.flatMap((line, i) => [...(before.get(i) ?? []), ...(replaced.get(i) ?? [line])]);
}
