// The compiler's files as the site ships them: each but bundle.js gzipped, as <name>.gz beside
// it, so that a host sends the same bytes whether it compresses what it serves or not. bundle.js
// (@yowasp/clang's) fetches its files at their own names, beside it, with the global fetch that
// it finds when it is first evaluated, and takes no other fetch and no other URL: the compiler's
// worker puts the fetch that gzippedFetch() makes in that place before it imports bundle.js.
//
// A host may still compress a .gz file, or declare it gzip-encoded (Content-Encoding), and the
// browser then hands over its bytes decompressed, once or twice: the gzip header's first two
// bytes say whether what arrives is still gzip, and only then is it decompressed here.

import {concat} from '../../../shared/bytes.mjs';

const gzipMagic = [0x1f, 0x8b];

// A file that could not be fetched: what the page says plainly, not as a failure of the compiler.
export class Unfetched extends Error {}

// The first `count` bytes of `stream`, and a stream of all of it.
async function peek(stream, count) {
  const reader = stream.getReader();
  const chunks = [];
  let length = 0;
  while (length < count) {
    const {done, value} = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
  }
  const head = concat(chunks);
  const all = new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
    },
    async pull(controller) {
      const {done, value} = await reader.read();
      if (done) controller.close();
      else controller.enqueue(value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
  return {head: head.subarray(0, count), all};
}

/**
 * A fetch that asks `fetch` for each of `files` beside `folder` as its .gz and answers with the
 * file itself, decompressed as it arrives; any other request it hands to `fetch` as it is.
 * @param {typeof globalThis.fetch} fetch
 * @param {string} folder  the URL of the compiler's folder, which ends with '/'
 * @param {Object<string, {bytes: number, gzip: number}>} files  by name, each file's size and
 *   its .gz's
 * @param {(sent: number, total: number) => void} onProgress  the bytes of the .gz files read so
 *   far, of all of theirs: what the host sent; called at once with none
 */
export function gzippedFetch(fetch, folder, files, onProgress) {
  const total = Object.values(files).reduce((sum, f) => sum + f.gzip, 0);
  let sent = 0;
  onProgress(sent, total);
  return async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    const name = url.href.startsWith(folder) ? url.href.slice(folder.length) : '';
    if (!Object.hasOwn(files, name)) return fetch(input, init);
    const file = files[name];
    const asked = `${url.href}.gz`;
    let response;
    try {
      response = await fetch(asked, init);
    } catch (e) {
      throw new Unfetched(`${asked} could not be fetched (${e.message})`);
    }
    if (!response.ok) throw new Unfetched(`${asked}: ${response.status} ${response.statusText}`);
    const {head, all} = await peek(response.body, gzipMagic.length);
    const gzip = gzipMagic.every((byte, i) => head[i] === byte);
    // What the host sent of each byte read: one byte of the .gz, or a share of it where the
    // browser decompressed it.
    const share = gzip ? 1 : file.gzip / file.bytes;
    const counted = all.pipeThrough(new TransformStream({
      transform(chunk, controller) {
        sent += chunk.length * share;
        onProgress(Math.min(Math.round(sent), total), total);
        controller.enqueue(chunk);
      },
    }));
    return new Response(gzip ? counted.pipeThrough(new DecompressionStream('gzip')) : counted, {
      headers: {'Content-Type': name.endsWith('.wasm') ? 'application/wasm' :
        'application/octet-stream'},
    });
  };
}
