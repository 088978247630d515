// What a program or the compiler wrote in pieces, `parts` (Uint8Arrays), as one new Uint8Array:
// the compiler's standard output, the runner's pieces of a program's output, the page's of a
// run.
export function concat(parts) {
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (all.set(p, at), at + p.length), 0);
  return all;
}
