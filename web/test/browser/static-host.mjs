// A static host on 127.0.0.1, as strict as real ones may be: it serves the files of a folder
// under a path that is not the root, each with the type that the folder's README.txt gives its
// extension, application/octet-stream for any other, and with "X-Content-Type-Options: nosniff",
// so that a browser takes no file for what its type does not say. Nothing may be kept by the
// browser's cache, so that what works without the host works through the site's service worker.
// It keeps each request that it could not answer with a file of the folder: one outside the
// path (an absolute URL in the site), or one for a file the folder lacks; and counts the bytes
// it sends of each folder at the folder's top (such as clang/, the editor's compiler). It
// compresses nothing; it may declare the .gz files gzip-encoded (Content-Encoding), as some hosts
// do, so that the browser decompresses them.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// The types of README.txt: its lines of an extension and a type, "    .css   text/css".
export function readmeTypes(readme) {
  return Object.fromEntries([...readme.matchAll(/^ +(\.[a-z0-9]+) +([a-z]+\/[-+.\w]+.*)$/gm)]
      .map((m) => [m[1], m[2].trim()]));
}

// Serves `root` at http://127.0.0.1:<port><under>, `under` a path that starts and ends with
// "/", the .gz files declared gzip-encoded where `gzipEncoded`; returns {server, base, unserved,
// sent}, unserved the paths asked for that it did not serve, and sent the bytes sent of each
// folder at the top, by its name.
export async function serveFolder(root, under, types, {gzipEncoded = false} = {}) {
  const unserved = [];
  const sent = {};
  const server = http.createServer((request, response) => {
    const asked = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    let file = null;
    let stat = null;
    if (asked.startsWith(under)) {
      const name = asked.slice(under.length) || 'index.html';
      file = path.join(root, path.normalize(name.endsWith('/') ? `${name}index.html` : name));
      stat = fs.statSync(file, {throwIfNoEntry: false});
      if (!file.startsWith(root + path.sep) || !stat?.isFile()) file = null;
    }
    if (!file) {
      unserved.push(asked);
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'X-Content-Type-Options': 'nosniff',
      'Cache-Control': 'no-store',
      ...(gzipEncoded && file.endsWith('.gz') ? {'Content-Encoding': 'gzip'} : {}),
    });
    const folder = /^([^/]+)\//.exec(path.relative(root, file).split(path.sep).join('/'))?.[1];
    if (folder) sent[folder] = (sent[folder] ?? 0) + stat.size;
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, base: `http://127.0.0.1:${server.address().port}${under}`, unserved, sent};
}
