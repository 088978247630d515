// The roads that tools/roads writes under gdb for an edited main, built natively at the time of
// the test: main and the sources of its program's libraries (as the page's manifest of the
// program names them) compiled by `c++` or `clang++` at -O0 with -g, as the guide's experiments
// build them, the libraries once for each compiler and program. A few builds run at a time.
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const run = (command, args, options) => new Promise((resolve) => {
  execFile(command, args, {maxBuffer: 1 << 26, ...options}, (error, stdout, stderr) =>
    resolve({code: error ? (typeof error.code === 'number' ? error.code : 1) : 0, stdout, stderr}));
});

// Runs `job` when fewer than `limit` are running.
function queue(limit) {
  let running = 0;
  const waiting = [];
  const next = () => {
    if (running >= limit || !waiting.length) return;
    running += 1;
    const {job, resolve} = waiting.shift();
    job().then(resolve).finally(() => {
      running -= 1;
      next();
    });
  };
  return (job) => new Promise((resolve) => {
    waiting.push({job, resolve});
    next();
  });
}

// A builder of native roads in `work`, for the sources in `sourceDir`. roads(manifest, source,
// compiler) gives {roads} or {skipped} (no gdb here, or no such compiler) or {failed}.
export function nativeRoads(sourceDir, work) {
  const limit = queue(Math.max(1, Math.min(2, os.availableParallelism() - 1)));
  const libraries = new Map();  // compiler and program -> Promise of the objects
  const found = new Map();  // a tool -> Promise of whether it is on the PATH
  const has = (tool) => {
    if (!found.has(tool)) {
      found.set(tool, run('sh', ['-c', `command -v ${tool}`]).then(({code}) => code === 0));
    }
    return found.get(tool);
  };
  let count = 0;
  const flags = (manifest) => ['-std=c++20', '-g', '-O0', '-iquote',
    path.join(sourceDir, path.dirname(manifest.main)),
    ...manifest.options.filter((o) => !o.startsWith('-falign-loops'))];
  const objectsOf = (manifest, compiler) => {
    const key = `${compiler} ${manifest.name}`;
    if (!libraries.has(key)) {
      libraries.set(key, Promise.all(manifest.sources.map((source, i) => limit(async () => {
        const object = path.join(work, `${compiler}-${manifest.name}-${i}.o`);
        const built = await run(compiler, [...flags(manifest), '-c', source, '-o', object],
            {cwd: sourceDir});
        if (built.code !== 0) throw new Error(`${compiler} ${source}: ${built.stderr}`);
        return object;
      }))));
    }
    return libraries.get(key);
  };
  return async (manifest, source, compiler) => {
    for (const tool of [compiler, 'gdb']) {
      if (!await has(tool)) return {skipped: `no ${tool} to build and trace it natively`};
    }
    let objects;
    try {
      objects = await objectsOf(manifest, compiler);
    } catch (e) {
      return {failed: e.message};
    }
    return limit(async () => {
      const name = `edit-${++count}`;
      const main = path.join(work, `${name}.cpp`);
      const program = path.join(work, name);
      fs.writeFileSync(main, source);
      const built = await run(compiler, [...flags(manifest), main, ...objects, '-o', program],
          {cwd: sourceDir});
      if (built.code !== 0) return {failed: built.stderr};
      const traced = await run('bash', [path.join(sourceDir, 'tools/roads'), program]);
      if (traced.code === 77) return {skipped: traced.stderr.trim()};
      if (traced.code !== 0) return {failed: traced.stderr};
      return {roads: traced.stdout};
    });
  };
}
