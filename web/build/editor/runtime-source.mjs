// node web/build/editor/runtime-source.mjs --package NAME --version VERSION --sha256 HASH
//                                         --cache DIR --out DIR [--stamp FILE]
//
// Fetches the sources of the C++ runtime that the page's programs are linked with: Debian's source
// package NAME at VERSION, by `apt-get source --download-only` with an apt configuration of its
// own in --cache (the machine's sources as source archives, its own lists and cache), so that the
// machine's apt settings and lists stay as they are. The upstream tarball is kept in --cache and
// fetched only when missing or when its SHA-256 is not HASH, then the folders that build.mjs
// compiles are unpacked into --out: libc++abi, libunwind, the headers of libc++'s sources that
// libc++abi includes, and compiler-rt's WebAssembly builtins.
// Debian's patches to those folders are for ARM's unwinding and for the CMake build, neither of
// which this build takes, and are not applied.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

// The upstream version of a Debian version: no epoch, no Debian revision.
export const upstreamVersion = (version) => version.replace(/^\d+:/, '').replace(/-[^-]*$/, '');

// The folders of the tarball that build.mjs compiles.
const folders = ['libcxxabi', 'libunwind', 'libcxx/src/include', 'compiler-rt/lib/builtins/wasm'];

// An apt source list's text, as one-line entries or deb822 stanzas, naming the source archives
// of the same suites.
export const asSourceArchives = (text) => text
    .replace(/^deb(\s)/gm, 'deb-src$1')
    .replace(/^Types:.*$/gm, 'Types: deb-src');

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// The machine's apt sources, each turned into the source archive of the same suites.
function sourceLists() {
  const lists = [];
  const etc = '/etc/apt';
  if (fs.existsSync(`${etc}/sources.list`)) {
    lists.push(['sources.list', fs.readFileSync(`${etc}/sources.list`, 'utf8')]);
  }
  if (fs.existsSync(`${etc}/sources.list.d`)) {
    for (const name of fs.readdirSync(`${etc}/sources.list.d`).sort()) {
      if (/\.(list|sources)$/.test(name)) {
        lists.push([name, fs.readFileSync(`${etc}/sources.list.d/${name}`, 'utf8')]);
      }
    }
  }
  return lists.map(([name, text]) => [name, asSourceArchives(text)]);
}

function download(options, cache) {
  const apt = path.join(cache, 'apt');
  fs.rmSync(apt, {recursive: true, force: true});
  for (const dir of ['sources.list.d', 'preferences.d', 'apt.conf.d', 'lists/partial',
    'archives/partial']) {
    fs.mkdirSync(path.join(apt, dir), {recursive: true});
  }
  for (const [name, text] of sourceLists()) {
    fs.writeFileSync(path.join(apt, 'sources.list.d', name), text);
  }
  fs.writeFileSync(path.join(apt, 'apt.conf'), [
    `Dir::Etc "${apt}";`,
    `Dir::Etc::sourcelist "${apt}/sources.list";`,
    `Dir::Etc::sourceparts "${apt}/sources.list.d";`,
    `Dir::Etc::preferencesparts "${apt}/preferences.d";`,
    `Dir::Etc::parts "${apt}/apt.conf.d";`,
    `Dir::State "${apt}";`,
    `Dir::State::lists "${apt}/lists";`,
    'Dir::State::status "/dev/null";',
    `Dir::Cache "${apt}";`,
    'APT::Sandbox::User "root";',
    '',
  ].join('\n'));
  const env = {...process.env, APT_CONFIG: path.join(apt, 'apt.conf')};
  const run = (args) => execFileSync('apt-get', args, {cwd: cache, env, stdio: 'inherit'});
  // A source of the machine's that has no source archive fails the update, and the others serve.
  try {
    run(['-q', 'update']);
  } catch {
    console.log('runtime source: some of the sources could not be updated');
  }
  run(['-q', 'source', '--download-only', `${options.package}=${options.version}`]);
}

function main() {
  const names = ['package', 'version', 'sha256', 'cache', 'out', 'stamp'];
  const {values: options} = parseArgs({options: Object.fromEntries(
      names.map((n) => [n, {type: 'string'}]))});
  for (const name of ['package', 'version', 'sha256', 'cache', 'out']) {
    if (!options[name]) {
      console.error(`runtime source: --${name} is required`);
      process.exit(1);
    }
  }
  const cache = path.resolve(options.cache);
  const upstream = upstreamVersion(options.version);
  const tarball = path.join(cache, `${options.package}_${upstream}.orig.tar.xz`);
  fs.mkdirSync(cache, {recursive: true});
  const hashOf = () => (fs.existsSync(tarball) ? sha256(tarball) : 'nothing');
  let found = hashOf();
  if (found !== options.sha256) {
    download(options, cache);
    found = hashOf();
  }
  if (found !== options.sha256) {
    console.error(`runtime source: ${tarball} has SHA-256 ${found}, not ${options.sha256}`);
    process.exit(1);
  }
  const out = path.resolve(options.out);
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  const top = `${options.package}_${upstream}`;
  execFileSync('tar', ['-xJf', tarball, '-C', out, '--strip-components=1',
    ...folders.map((f) => `${top}/${f}`)], {stdio: 'inherit'});
  if (options.stamp) fs.writeFileSync(options.stamp, `${options.package} ${options.version}\n`);
}

// Run as a script, not when a test imports its rules.
if (import.meta.url === pathToFileURL(process.argv[1]).href) main();
