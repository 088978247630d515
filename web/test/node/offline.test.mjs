// The service worker, web/page/offline.js, filled in as build-site.mjs fills it, run on its own
// in a context of its own with a cache storage and a host made here: its activation with the
// caches of two compilers' versions, the editor kept once the page has loaded the compiler (as
// protocol.mjs's message asks), the compiler's gzipped files decompressed for the page and the
// cache, from a host that sends them as they are and from one that sends them gzip-encoded; what
// it answers once the host is gone; and its install, with and without an editor that an older
// version kept.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';
import vm from 'node:vm';
import zlib from 'node:zlib';

import {fill} from '../../build/html.mjs';
import {offlineMessages} from '../../shared/protocol.mjs';

const scope = 'https://example.org/opdemo/';
const files = ['./', 'index.html', 'offline.js'];
const editor = {
  folder: 'clang/22/', cache: 'opdemo-clang-22',
  compiler: ['clang/22/bundle.js', 'clang/22/llvm.core.wasm.gz', 'clang/22/llvm-resources.tar.gz'],
  files: ['editor/codemirror.js', 'editor/matrixdemo.json', 'editor/pointdemo.json',
    'editor/objects/main-1.o', 'licences.html'],
};
// Files as the caches and the host name them, from the scope.
const named = (list) => list.map((f) => new URL(f, scope).href.slice(scope.length)).sort();
const template = new URL('../../page/offline.js', import.meta.url);
const code = fill(fs.readFileSync(template, 'utf8'), {files: JSON.stringify(files),
  editor: JSON.stringify(editor)}, template.pathname);

// The browser's caches, each a map of a URL to the text of its answer.
class Caches {
  constructor(names = []) {
    this.all = new Map(names.map((n) => [n, new Map()]));
  }

  async open(name) {
    if (!this.all.has(name)) this.all.set(name, new Map());
    const entries = this.all.get(name);
    const key = (request) => new URL(request.url ?? request, scope).href;
    return {
      match: async (request) => (entries.has(key(request)) ?
        new Response(entries.get(key(request))) : undefined),
      put: async (request, response) => entries.set(key(request), await response.text()),
      addAll: async (list) => {
        for (const url of list) {
          const response = await worker.fetch(new URL(url, scope).href);
          if (!response.ok) throw new TypeError(`${url}: ${response.status}`);
          entries.set(key(url), await response.text());
        }
      },
    };
  }

  async keys() {
    return [...this.all.keys()];
  }

  async delete(name) {
    return this.all.delete(name);
  }

  async match(request) {
    for (const name of this.all.keys()) {
      const answer = await (await this.open(name)).match(request);
      if (answer) return answer;
    }
    return undefined;
  }

  kept(name) {
    return [...(this.all.get(name)?.keys() ?? [])].map((url) => url.slice(scope.length)).sort();
  }
}

// The service worker in a context of its own, on `caches` and a host that serves every file, each
// as its own name, a .gz file as its name gzipped (or, where the host `encodes` them, as the
// browser hands it over, decompressed, with its Content-Encoding), until it is gone; `asked`
// holds what it was asked for.
let worker;
function start(caches, encodes = false) {
  const handlers = {};
  const asked = [];
  let online = true;
  worker = {
    fetch: async (request) => {
      const url = request.url ?? String(request);
      if (!online) throw new TypeError('Failed to fetch');
      const name = url.slice(scope.length);
      asked.push(name);
      if (!name.endsWith('.gz')) return new Response(name);
      return encodes ? new Response(name, {headers: {'Content-Encoding': 'gzip'}}) :
        new Response(zlib.gzipSync(name));
    },
  };
  const context = vm.createContext({
    self: {
      registration: {scope},
      addEventListener: (type, handler) => {
        handlers[type] = handler;
      },
      skipWaiting: async () => {},
      clients: {claim: async () => {}},
    },
    caches, URL, Response, Map, Promise, DecompressionStream,
    fetch: (request) => worker.fetch(request),
  });
  vm.runInContext(code, context, {filename: 'offline.js'});
  // Fires `type` with `fields`; resolves once each promise it waited on and answered with has.
  const fire = async (type, fields = {}) => {
    const waited = [];
    let answer;
    handlers[type]({...fields, waitUntil: (p) => waited.push(p), respondWith: (p) => {
      answer = p;
    }});
    const response = await answer;
    await Promise.all(waited);
    return response;
  };
  const get = (file) => fire('fetch', {request: new Request(new URL(file, scope))});
  return {fire, get, asked, goOffline: () => {
    online = false;
  }};
}

test('its activation drops the caches of other versions of the compiler, and only those',
    async () => {
      const caches = new Caches(['opdemo-site', 'opdemo-clang-21', 'opdemo-clang-22', 'another']);
      await start(caches).fire('activate');
      assert.deepEqual(await caches.keys(), ['opdemo-site', 'opdemo-clang-22', 'another']);
    });

test('once the page has loaded the compiler, every program\'s editor is kept for use offline',
    async () => {
      for (const encodes of [false, true]) {
        const caches = new Caches();
        const sw = start(caches, encodes);
        const what = encodes ? 'from a host that sends them gzip-encoded' : 'from a plain host';
        await sw.fire('install');
        await sw.fire('activate');
        assert.deepEqual(sw.asked.sort(), named(files));
        // The page opens matrixdemo's editor: its manifest, and the compiler's files, through the
        // worker, which decompresses them, but for the last, which only the keeping fetches.
        const manifest = 'editor/matrixdemo.json';
        assert.equal(await (await sw.get(manifest)).text(), manifest);
        for (const file of editor.compiler.slice(0, -1)) {
          assert.equal(await (await sw.get(file)).text(), file, what);
        }
        await sw.fire('message', {data: offlineMessages.keepEditor()});
        assert.deepEqual(caches.kept('opdemo-clang-22'), named(editor.compiler), what);
        assert.deepEqual(caches.kept('opdemo-site'), named([...files, ...editor.files]), what);
        // Each file asked for once.
        assert.deepEqual(sw.asked.slice(files.length).sort(),
            named([...editor.compiler, ...editor.files]), what);

        // The host gone, each file of the editor answers from its cache, the compiler's
        // decompressed.
        sw.goOffline();
        for (const file of [...editor.compiler, ...editor.files]) {
          assert.equal(await (await sw.get(file)).text(), file, `${file}, ${what}`);
        }
        assert.equal((await sw.get('editor/growth.json')).type, 'error', what);
      }
    });

test('a new version keeps again an editor that an older one kept, and fetches none otherwise',
    async () => {
      const caches = new Caches();
      const sw = start(caches);
      await sw.fire('install');
      assert.deepEqual(caches.kept('opdemo-site'), named(files));
      (await caches.open('opdemo-site')).put(`${scope}editor/pointdemo.json`,
          new Response('an older manifest'));
      const next = start(caches);
      await next.fire('install');
      assert.deepEqual(next.asked.sort(), named([...files, ...editor.files]));
      assert.equal(await (await (await caches.open('opdemo-site')).match(
          `${scope}editor/pointdemo.json`)).text(), 'editor/pointdemo.json');
    });
