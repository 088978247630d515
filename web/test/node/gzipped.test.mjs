// The compiler's worker's fetch of the compiler's gzipped files (web/page/workers/compiler/
// gzipped.mjs), on a host of a few files: as a host that does not compress sends them, as one
// that declares them gzip-encoded hands them over (the browser has decompressed them: a host that
// compresses them once more hands them over as the first does); the progress it reports, and
// what it leaves alone.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {gzippedFetch} from '../../page/workers/compiler/gzipped.mjs';

const folder = 'https://example.org/site/clang/22/';
const wasm = Buffer.concat([Buffer.from('\0asm\x01\0\0\0'), Buffer.alloc(100000, 7)]);
const tar = Buffer.from('usr/include/'.padEnd(70000, 'x'));
const shipped = {'llvm.core.wasm': wasm, 'llvm-resources.tar': tar};
const files = Object.fromEntries(Object.entries(shipped).map(([name, bytes]) =>
  [name, {bytes: bytes.length, gzip: zlib.gzipSync(bytes).length}]));

// A host of the .gz files and of other.o, as `how` hands them over, which keeps what it was
// asked for; its answers come in pieces of 1000 bytes, the first of one byte.
function host(how) {
  const asked = [];
  const fetch = async (url) => {
    asked.push(String(url));
    const name = String(url).slice(folder.length);
    const original = name.endsWith('.gz') ? shipped[name.slice(0, -3)] : undefined;
    let bytes;
    if (name === 'other.o') bytes = Buffer.from('an object');
    else if (original) bytes = how(original);
    else return new Response('', {status: 404, statusText: 'Not Found'});
    const pieces = [bytes.subarray(0, 1)];
    for (let at = 1; at < bytes.length; at += 1000) pieces.push(bytes.subarray(at, at + 1000));
    return new Response(new ReadableStream({
      pull(controller) {
        if (pieces.length) controller.enqueue(new Uint8Array(pieces.shift()));
        else controller.close();
      },
    }));
  };
  return {fetch, asked};
}

const hosts = [
  ['a host that does not compress', (bytes) => zlib.gzipSync(bytes)],
  ['a host that declares them gzip-encoded', (bytes) => bytes],
];

test('each file read whole from its .gz, as each host hands it over, its progress what was sent',
    async () => {
      const total = files['llvm.core.wasm'].gzip + files['llvm-resources.tar'].gzip;
      for (const [what, how] of hosts) {
        const {fetch, asked} = host(how);
        const progress = [];
        const fetched = gzippedFetch(fetch, folder, files,
            (sent, all) => progress.push([sent, all]));
        const core = await fetched(new URL('llvm.core.wasm', folder));
        assert.equal(core.headers.get('Content-Type'), 'application/wasm', what);
        assert.deepEqual(Buffer.from(await core.arrayBuffer()), wasm, what);
        assert.ok(Math.abs(progress.at(-1)[0] - files['llvm.core.wasm'].gzip) <= 1,
            `${what}: llvm.core.wasm read, ${progress.at(-1)[0]} bytes counted as sent`);
        const resources = await fetched(new URL('llvm-resources.tar', folder));
        assert.deepEqual(Buffer.from(await resources.arrayBuffer()), tar, what);
        assert.deepEqual(asked, [`${folder}llvm.core.wasm.gz`, `${folder}llvm-resources.tar.gz`],
            what);
        assert.ok(progress.every(([sent, all], i) => all === total &&
          sent >= (progress[i - 1]?.[0] ?? 0)), `${what}: ${JSON.stringify(progress)}`);
        assert.ok(Math.abs(progress.at(-1)[0] - total) <= 1, `${what}: ends at ${progress.at(-1)}`);
      }
    });

test('what is not one of its gzipped files goes to the host as it is; what the host lacks fails',
    async () => {
      const {fetch, asked} = host((bytes) => zlib.gzipSync(bytes));
      const fetched = gzippedFetch(fetch, folder, files, () => {});
      assert.equal(await (await fetched(`${folder}other.o`)).text(), 'an object');
      assert.equal((await fetched(`${folder}bundle.js`)).status, 404);
      assert.deepEqual(asked, [`${folder}other.o`, `${folder}bundle.js`]);
      await assert.rejects(gzippedFetch(fetch, folder, {'llvm.core2.wasm': {bytes: 1, gzip: 1}},
          () => {})(`${folder}llvm.core2.wasm`), /llvm\.core2\.wasm\.gz: 404 Not Found/);
      const offline = gzippedFetch(() => Promise.reject(new TypeError('Failed to fetch')), folder,
          files, () => {});
      await assert.rejects(offline(`${folder}llvm.core.wasm`),
          /clang\/22\/llvm\.core\.wasm\.gz could not be fetched \(Failed to fetch\)/);
    });
