// The page's side of the compiler's worker (worker.js): started once a visit, when the first
// editor opens, and again after it failed to load; it builds one program at a time, each build
// answered by protocol.mjs's `built` or `failed`. Once the compiler is loaded, it asks the
// service worker to keep it, with the editor's other files, for use offline.
import {compilerMessages, offlineMessages} from '../../../shared/protocol.mjs';

export class Compiler {
  // `compiler` is the URL of the compiler's bundle.js, from the site's root, `gzipped` the
  // manifest's.
  constructor(compiler, gzipped) {
    this.worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
    this.builds = new Map();
    this.next = 1;
    this.onProgress = null;
    this.failed = null;
    this.ready = new Promise((resolve, reject) => {
      this.worker.onmessage = ({data}) => {
        if (data.type === 'progress') {
          this.onProgress?.(data);
        } else if (data.type === 'ready') {
          resolve(data.seconds);
        } else if (data.type === 'failed' && data.stage === 'load') {
          this.fail(new Error(data.messages), reject);
        } else {
          this.builds.get(data.id)?.(data);
        }
      };
      // A worker that fails, from the start or later (out of memory), fails its builds.
      this.worker.onerror = (event) => {
        event.preventDefault?.();
        this.fail(new Error(event.message || 'the compiler\'s worker stopped'), reject);
      };
    });
    this.worker.postMessage(compilerMessages.load(compiler, gzipped));
    // Where the page has a service worker, even one not yet in control of it when the compiler
    // was fetched.
    this.ready.then(() => navigator.serviceWorker?.ready).then((registration) =>
      registration?.active?.postMessage(offlineMessages.keepEditor()), () => {});
  }

  fail(error, reject) {
    this.failed = error;
    reject(error);
    for (const done of this.builds.values()) {
      done(compilerMessages.failed(null, 'compiler', error.message));
    }
    this.worker.terminate();
  }

  // Builds the program of `manifest` from `files`, its own files as they are now.
  build(manifest, files) {
    const id = this.next++;
    return new Promise((resolve) => {
      this.builds.set(id, (data) => {
        this.builds.delete(id);
        resolve(data);
      });
      this.worker.postMessage(compilerMessages.build(id, manifest, files));
    });
  }
}
