// The URL's fragment that carries an edit, which no server sees: #edit=<program> for a program as
// it is, #edit=<program>:<data> for one edited, `data` the files changed, as JSON, deflated and
// in base64url. A link made before a program's other files could be edited carries its main
// alone, as text: such a link opens as it did.

const program = /^#edit=([a-z][a-z0-9_-]*)(?::([A-Za-z0-9_-]*))?$/;

async function deflate(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

async function inflate(data) {
  const binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Response(stream).text();
}

// The fragment of the program `name` with `changed`, its files that differ from its own, by
// path.
export async function editFragment(name, changed) {
  return Object.keys(changed).length ?
    `#edit=${name}:${await deflate(JSON.stringify({files: changed}))}` : `#edit=${name}`;
}

// What a fragment carries: {name, files, main}, `files` the files changed by path (or null),
// `main` the text of main where the link carries only that; null for a fragment that is none.
export async function readFragment(hash) {
  const match = program.exec(hash);
  if (!match) return null;
  if (!match[2]) return {name: match[1], files: null, main: null};
  const text = await inflate(match[2]);
  if (text.startsWith('{"files":')) {
    return {name: match[1], files: JSON.parse(text).files, main: null};
  }
  return {name: match[1], files: null, main: text};
}
