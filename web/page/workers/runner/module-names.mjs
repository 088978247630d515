// The names of a WebAssembly module's functions, by index, as its name section holds them: the
// linker writes there each function's name demangled, which tools/roads.mjs's functionName()
// then writes as gdb would.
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
