// The roads that tools/roads writes under gdb for an edited program, built natively at the time
// of the test: the program's files as its manifest in the page has them (editor/<name>.json),
// those the edit changes replaced, in a tree of their own, and each of its units compiled by
// `c++` or `clang++` at -O0 with -g, as the guide's experiments build them, each once for each
// compiler and the texts it reads. A few builds run at a time.
import {execFile} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {programFiles} from '../../../tools/roads.mjs';

const run = (command, args, options) => new Promise((resolve) => {
  execFile(command, args, {maxBuffer: 1 << 26, ...options}, (error, stdout, stderr) =>
    resolve({code: error ? (typeof error.code === 'number' ? error.code : 1) : 0, stdout, stderr}));
});

// Runs `job` when fewer than `limit` are running; what it returns, or throws, is the caller's.
function queue(limit) {
  let running = 0;
  const waiting = [];
  const next = () => {
    if (running >= limit || !waiting.length) return;
    running += 1;
    const {job, resolve, reject} = waiting.shift();
    job().then(resolve, reject).finally(() => {
      running -= 1;
      next();
    });
  };
  return (job) => new Promise((resolve, reject) => {
    waiting.push({job, resolve, reject});
    next();
  });
}

// A builder of native roads in `work`, for the sources in `sourceDir`. roads(manifest, changed,
// compiler), `changed` the texts of the files an edit changes by path, gives {roads,
// allocations} (tools/roads's, with the allocations of each statement's first run) or {skipped}
// (no gdb here, or no such compiler) or {failed}.
export function nativeRoads(sourceDir, work) {
  const limit = queue(Math.max(1, Math.min(2, os.availableParallelism() - 1)));
  const objects = new Map();  // a compile -> Promise of its object
  const found = new Map();  // a tool -> Promise of whether it is on the PATH
  const has = (tool) => {
    if (!found.has(tool)) {
      found.set(tool, run('sh', ['-c', `command -v ${tool}`]).then(({code}) => code === 0));
    }
    return found.get(tool);
  };
  let count = 0;
  const flags = (unit) => ['-std=c++20', '-g', '-O0',
    ...unit.options.filter((o) => !o.startsWith('-falign-loops'))];
  // The object of `unit` of a program whose files are `texts`, written into `tree`.
  const objectOf = (unit, texts, tree, compiler) => {
    const read = (file) => texts[file] ?? null;
    const reads = programFiles(unit.source, read, Object.keys(texts)).map(read);
    const key = crypto.createHash('sha256').update(JSON.stringify([compiler, unit.source,
      unit.options, reads])).digest('hex').slice(0, 16);
    if (!objects.has(key)) {
      objects.set(key, limit(async () => {
        const object = path.join(work, `${key}.o`);
        const built = await run(compiler, [...flags(unit), '-c', unit.source, '-o', object],
            {cwd: tree});
        if (built.code !== 0) throw new Error(`${compiler} ${unit.source}: ${built.stderr}`);
        return object;
      }));
    }
    return objects.get(key);
  };
  return async (manifest, changed, compiler) => {
    for (const tool of [compiler, 'gdb']) {
      if (!await has(tool)) return {skipped: `no ${tool} to build and trace it natively`};
    }
    const name = `edit-${++count}`;
    const tree = path.join(work, name);
    const texts = {...manifest.headers, ...manifest.files, ...changed};
    for (const [file, text] of Object.entries(texts)) {
      fs.mkdirSync(path.join(tree, path.dirname(file)), {recursive: true});
      fs.writeFileSync(path.join(tree, file), text);
    }
    for (const unit of manifest.units) {
      fs.mkdirSync(path.join(tree, path.dirname(unit.source)), {recursive: true});
      if (!(unit.source in texts)) {
        fs.copyFileSync(path.join(sourceDir, unit.source), path.join(tree, unit.source));
      }
    }
    let built;
    try {
      built = await Promise.all(manifest.units.map((u) => objectOf(u, texts, tree, compiler)));
    } catch (e) {
      return {failed: e.message};
    }
    return limit(async () => {
      const program = path.join(work, name, 'program');
      const linked = await run(compiler, [...built, '-o', program], {cwd: tree});
      if (linked.code !== 0) return {failed: linked.stderr};
      const counts = path.join(work, name, 'allocations.json');
      const traced = await run('bash', [path.join(sourceDir, 'tools/roads'), program],
          {env: {...process.env, OPDEMO_ROADS_ALLOCATIONS: counts}});
      if (traced.code === 77) return {skipped: traced.stderr.trim()};
      if (traced.code !== 0) return {failed: traced.stderr};
      return {roads: traced.stdout, allocations: JSON.parse(fs.readFileSync(counts, 'utf8'))};
    });
  };
}
