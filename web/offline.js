'use strict';
// The service worker that keeps the site usable offline once it has been loaded: every request
// goes to the network, and each answer is kept; without a network, the kept answer serves. It
// runs where browsers allow service workers: on https, and on http from 127.0.0.1 or localhost.
const kept = 'opdemo-site';
// The site's files, put here by build-site.mjs.
const files = {{files}};

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kept).then((cache) => cache.addAll(files)).then(() =>
    self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(kept).then((cache) => cache.put(event.request, copy)));
    }
    return response;
  }).catch(() => caches.match(event.request, {ignoreSearch: true}).then((answer) =>
    answer ?? Response.error())));
});
