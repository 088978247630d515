'use strict';
// The service worker that keeps the site usable offline once it has been loaded: every request
// goes to the network, and each answer is kept; without a network, the kept answer serves. It
// runs where browsers allow service workers: on https, and on http from 127.0.0.1 or localhost.
// The compiler of the editor, large and named by its version, is the exception: once fetched
// (when an editor is first opened), it is served from a cache of its own, named by its version
// too, and the caches of other versions are dropped.
const kept = 'opdemo-site';
// The site's files, and the compiler's folder and cache (or null), put here by build-site.mjs.
const files = {{files}};
const compiler = {{compiler}};
const compilerFolder = compiler && new URL(compiler.folder, self.registration.scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kept).then((cache) => cache.addAll(files)).then(() =>
    self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(caches.keys().then((names) =>
  Promise.all(names.filter((n) => n.startsWith('opdemo-clang-') && n !== compiler?.cache)
      .map((n) => caches.delete(n)))).then(() => self.clients.claim())));

function fromCompilerCache(event) {
  return caches.open(compiler.cache).then((cache) => cache.match(event.request).then((answer) =>
    answer ?? fetch(event.request).then((response) => {
      if (response.ok) event.waitUntil(cache.put(event.request, response.clone()));
      return response;
    })));
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  if (compiler && event.request.url.startsWith(compilerFolder)) {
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
