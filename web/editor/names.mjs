// The names that the page's roads give functions and objects of static storage, as gdb gives
// them on a native build and tools/roads.py writes them: a function by the name that the linker
// wrote in the module's name section, demangled, without a template's return type and ABI tags,
// and the names of libc++'s inline namespace std::__2 as those of std, where gdb names
// libstdc++'s; and a standard type that gdb names by its template as the sources name it
// (`standardNames`, tools/roads.py's STANDARD_NAMES).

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

// libc++'s names as gdb writes libstdc++'s: std::__2:: as std::, ">>" closing two templates as
// "> >".
export function asGdb(name) {
  let text = name.replace(/\bstd::__2::/g, 'std::').replace(/\[abi:[^\]]*\]/g, '');
  while (/(?<!operator)>>/.test(text)) text = text.replace(/(?<!operator)>>/, '> >');
  return text;
}

// Where the parameters of a function's demangled name open: the first "(" outside template
// arguments that is not the name of operator().
function parametersAt(name) {
  let depth = 0;
  for (let i = 0; i < name.length; ++i) {
    const c = name[i];
    const before = name.slice(0, i);
    if (c === '<' && !/operator<?$/.test(before)) depth += 1;
    else if (c === '>' && depth > 0 && !/operator(?:-|>|<=)?$/.test(before)) depth -= 1;
    else if (c === '(' && depth === 0 && !/operator$/.test(before)) return i;
  }
  return -1;
}

// A function as a road writes it, from its demangled name: "Matrix::operator+(Matrix const&)
// const", "operator<<(std::ostream&, UsualPoint const&)".
export function displayName(demangled, standardNames = []) {
  let name = asGdb(demangled);
  const open = parametersAt(name);
  if (open > 0) {
    // A template's demangled name starts with its return type, which gdb leaves out.
    let depth = 0;
    for (let i = open - 1; i >= 0; --i) {
      const c = name[i];
      if (c === '>') depth += 1;
      else if (c === '<') depth -= 1;
      else if (c === ' ' && depth === 0 && !/\boperator\S*$/.test(name.slice(0, i))) {
        name = name.slice(i + 1);
        break;
      }
    }
  }
  for (const [long, short] of standardNames) name = name.split(long).join(short);
  return name;
}

// A signature without the class it is a member of: "operator-() const".
export function unqualified(name, types) {
  const type = types.find((t) => name.startsWith(`${t}::`));
  return type ? name.slice(type.length + 2) : name;
}

// operator+ for Matrix::operator+(Matrix const&) const.
export const shortName = (name, types) => unqualified(name, types).split('(')[0];

// Whether a function is one that roads show (tools/roads.py, tracked_functions()): a member of
// one of `types`, or an operator that takes one of them.
export function isTracked(name, types) {
  if (types.some((t) => name.startsWith(`${t}::`))) return true;
  const named = new RegExp(`\\b(?:${types.join('|')})\\b`);
  return /^operator\W/.test(name) && named.test(name.slice(name.indexOf('(')));
}

// The name of a variable from its symbol in the IR, as gdb writes it: "std::cout" for
// _ZNSt3__24coutE, "g" for g; null for a symbol that is not a variable's plain nested name.
export function variableName(symbol) {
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
