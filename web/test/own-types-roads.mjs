// node web/test/own-types-roads.mjs [--rows N,N...] [--show] [--jobs N] [--work DIR]
//
// Builds each row of the table of types of one's own (own-types.mjs) natively, with g++ and with
// clang++, and runs tools/roads on each build: the row's files put in place of its program's in
// a copy of the sources that an installed copy of the documents holds (console/, point/, matrix/,
// examples/), built by the commands of examples/experiments.sh that build the program, with
// `c++` the compiler. Writes a line for each row: "agree" where the two roads are the same,
// "order" where they differ and the row says its statements leave an order to the compiler,
// "DIFFER" (with the diff) where they differ and it does not, "FAILED" (with the reason) where
// a build or a run failed, "skipped" where there is no such compiler or no gdb. --rows takes
// rows by their number, from 1; --show writes each road too. Exits with 1 when a row differs or
// failed. It is not among the tests, each of whose workflows builds with one compiler: it needs
// both. All the rows take 10 s on two cores (`taskset -c 0-1 node web/test/own-types-roads.mjs`).
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {experimentCommands} from '../../tools/sources.mjs';
import {ownTypes} from './own-types.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const folders = ['console', 'point', 'matrix', 'examples'];
const compilers = ['g++', 'clang++'];

const run = (command, args, options) => new Promise((resolve) => {
  execFile(command, args, {maxBuffer: 1 << 26, ...options}, (error, stdout, stderr) =>
    resolve({code: error ? (typeof error.code === 'number' ? error.code : 1) : 0, stdout, stderr}));
});

// Runs each job when fewer than `limit` are running; resolves to their results in order.
async function all(jobs, limit) {
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await jobs[i]();
    }
  };
  await Promise.all(Array.from({length: Math.min(limit, jobs.length)}, worker));
  return results;
}

// The commands that build the example `name` as examples/experiments.sh does, without the run
// of tools/roads that follows them there.
function buildCommands(name) {
  const script = fs.readFileSync(path.join(sourceDir, 'examples/experiments.sh'), 'utf8');
  const commands = experimentCommands(script, name);
  if (commands === null) throw new Error(`examples/experiments.sh does not build ${name}`);
  return commands.filter((line) => !line.startsWith('bash tools/roads ')).join('\n');
}

// The roads of `row` built by `compiler` in `dir`: {roads} or {failed} or {skipped}.
async function roadsOf(row, compiler, dir) {
  const found = await run('sh', ['-c', `command -v ${compiler}`]);
  if (found.code !== 0) return {skipped: `no ${compiler}`};
  fs.rmSync(dir, {recursive: true, force: true});
  for (const folder of folders) {
    fs.cpSync(path.join(sourceDir, folder), path.join(dir, folder), {recursive: true});
  }
  for (const [file, text] of Object.entries(row.files)) {
    if (!folders.some((f) => file.startsWith(`${f}/`)) || !fs.existsSync(path.join(dir, file))) {
      return {failed: `${file} is none of the files of ${row.program}'s folders`};
    }
    fs.writeFileSync(path.join(dir, file), text);
  }
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.symlinkSync(found.stdout.trim(), path.join(bin, 'c++'));
  const env = {...process.env, PATH: `${bin}:${process.env.PATH}`};
  const built = await run('sh', ['-ec', buildCommands(row.program)], {cwd: dir, env});
  if (built.code !== 0) return {failed: `the build failed:\n${built.stderr}`};
  const traced = await run('bash', [path.join(sourceDir, 'tools/roads'), `./${row.program}`],
      {cwd: dir});
  if (traced.code === 77) return {skipped: traced.stderr.trim()};
  if (traced.code !== 0) return {failed: `tools/roads failed (${traced.code}):\n${traced.stderr}`};
  return {roads: traced.stdout};
}

async function diff(a, b, dir) {
  const files = [path.join(dir, 'g++.roads'), path.join(dir, 'clang++.roads')];
  fs.writeFileSync(files[0], a);
  fs.writeFileSync(files[1], b);
  return (await run('diff', ['-u', ...files])).stdout;
}

async function main() {
  let options;
  try {
    ({values: options} = parseArgs({options: {
      rows: {type: 'string'}, show: {type: 'boolean', default: false},
      jobs: {type: 'string', default: '2'}, work: {type: 'string'},
    }}));
  } catch (e) {
    console.error(`own-types-roads: ${e.message}`);
    process.exit(2);
  }
  const numbers = options.rows ? options.rows.split(',').map(Number) :
    ownTypes.map((_, i) => i + 1);
  if (numbers.some((n) => !Number.isInteger(n) || n < 1 || n > ownTypes.length)) {
    console.error(`own-types-roads: --rows takes numbers from 1 to ${ownTypes.length}`);
    process.exit(2);
  }
  const work = options.work ?? fs.mkdtempSync(path.join(os.tmpdir(), 'own-types-'));
  const jobs = numbers.flatMap((n) => compilers.map((compiler) => () =>
    roadsOf(ownTypes[n - 1], compiler, path.join(work, `row-${n}`, compiler))));
  const results = await all(jobs, Math.max(1, Number(options.jobs)));
  let failures = 0;
  for (const [i, n] of numbers.entries()) {
    const row = ownTypes[n - 1];
    const [gcc, clang] = results.slice(2 * i, 2 * i + 2);
    let status;
    let detail = '';
    if (gcc.failed || clang.failed) {
      status = 'FAILED';
      detail = [gcc, clang].map((r, j) => (r.failed ? `${compilers[j]}: ${r.failed}` : ''))
          .filter(Boolean).join('\n');
    } else if (gcc.skipped || clang.skipped) {
      status = 'skipped';
      detail = gcc.skipped ?? clang.skipped;
    } else if (gcc.roads === clang.roads) {
      status = 'agree';
      if (options.show) detail = gcc.roads;
    } else {
      status = row.order ? 'order' : 'DIFFER';
      detail = await diff(gcc.roads, clang.roads, path.join(work, `row-${n}`));
    }
    if (status === 'FAILED' || status === 'DIFFER') failures += 1;
    console.log(`${status.padEnd(7)} ${String(n).padStart(2)}. ${row.program}: ${row.covers}`);
    if (detail) console.log(detail.replace(/^/gm, '    ').trimEnd());
  }
  if (!options.work) fs.rmSync(work, {recursive: true, force: true});
  process.exit(failures ? 1 : 0);
}

main();
