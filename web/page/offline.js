'use strict';
// The service worker that keeps the site usable offline once it has been loaded: every request
// goes to the network, and each answer is kept; without a network, the kept answer serves. It
// runs where browsers allow service workers: on https, and on http from 127.0.0.1 or localhost.
// The compiler of the editor, large and named by its version, is the exception: once fetched
// (when an editor is first opened), it is served from a cache of its own, named by its version
// too, and the caches of other versions are dropped; its gzipped files are decompressed here,
// once for the page and the cache, which keeps them so, and a later visit does not decompress
// them again. Once the page has loaded the compiler, it
// asks for the editor to be kept (web/shared/protocol.mjs's offlineMessages): the compiler's
// files, in their cache, and the editor's others, with the site's (the code editor, each
// program's and example's manifest and objects), each fetched unless it is kept already, so
// that the editor of every program opens offline, not only those opened online.
const kept = 'opdemo-site';
// The site's files; and the editor's (or null): the compiler's folder, the name of its cache and
// its files, and the editor's other files; put here by build-site.mjs.
const files = {{files}};
const editor = {{editor}};
const scope = self.registration.scope;
const compilerFolder = editor && new URL(editor.folder, scope).href;
const storing = new Map();  // a compiler file's URL -> its answer being put into its cache

// What the compiler's cache keeps of the answer to `url`: a .gz file decompressed, unless the
// browser has decompressed it already (the host sent it gzip-encoded). The page reads the one and
// the other (web/page/workers/compiler/gzipped.mjs).
const decompressed = (url, response) => (!url.endsWith('.gz') ||
  response.headers.has('Content-Encoding') ? response :
  new Response(response.body.pipeThrough(new DecompressionStream('gzip'))));

// Each of `list` (URLs from the scope) kept in the cache `name`, as `asKept` makes it of the
// answer, fetched unless it is there.
const keepIn = (name, list, asKept = (url, response) => response) => caches.open(name)
    .then((cache) => Promise.all(list.map((file) => {
      const url = new URL(file, scope).href;
      return cache.match(url).then((answer) => answer || storing.get(url) ||
        fetch(url).then((response) => {
          if (!response.ok) throw new Error(`${url}: ${response.status}`);
          return cache.put(url, asKept(url, response));
        }));
    })));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kept).then(async (cache) => {
    await cache.addAll(files);
    // An editor that an older version kept is kept again, as this version has it.
    const editorKept = editor && (await Promise.all(editor.files.map((f) =>
      cache.match(new URL(f, scope).href)))).some(Boolean);
    if (editorKept) await cache.addAll(editor.files);
  }).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(caches.keys().then((names) =>
  Promise.all(names.filter((n) => n.startsWith('opdemo-clang-') && n !== editor?.cache)
      .map((n) => caches.delete(n)))).then(() => self.clients.claim())));

self.addEventListener('message', (event) => {
  if (editor && event.data?.type === 'keep-editor') {
    event.waitUntil(Promise.all([keepIn(editor.cache, editor.compiler, decompressed),
      keepIn(kept, editor.files)]));
  }
});

// A file of the compiler from its cache, or else from the network, then kept: decompressed once,
// for the page and for the cache.
function fromCompilerCache(event) {
  const url = event.request.url;
  return caches.open(editor.cache).then((cache) => cache.match(event.request).then((answer) =>
    answer ?? fetch(event.request).then((response) => {
      if (!response.ok) return response;
      const kept = decompressed(url, response);
      const [toPage, toCache] = kept.body.tee();
      const put = cache.put(url, new Response(toCache, kept)).finally(() => storing.delete(url));
      storing.set(url, put);
      event.waitUntil(put);
      return new Response(toPage, kept);
    })));
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  if (editor && event.request.url.startsWith(compilerFolder)) {
    event.respondWith(fromCompilerCache(event));
    return;
  }
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(kept).then((cache) => cache.put(event.request, copy)));
    }
    return response;
  }).catch(() => caches.match(event.request, {ignoreSearch: true}).then((answer) =>
    answer ?? Response.error())));
});
