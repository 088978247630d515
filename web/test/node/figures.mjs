// node figures.mjs --editor-json FILE --source-dir DIR
// Holds the figures that README.md, docs/platforms.md and the editor's own page
// (web/build/editor/about.html) give of the editor to what the build measured and to the limits
// the editor sets: the compiler's size, unpacked and as the site ships it, which every host
// sends (from editor.json, written by web/build/editor/build.mjs), the time and output a program
// may take (web/page/editor/editor.js), and its stack and memory (web/shared/toolchain.mjs); and
// the lessons and exercises of the tour that README.md counts, from docs/lessons/.
import fs from 'node:fs';
import path from 'node:path';
import {parseArgs} from 'node:util';

import {callsShown} from '../../../tools/roads.mjs';
import {memoryBytes, stackBytes} from '../../shared/toolchain.mjs';

const {values: options} = parseArgs({options: {'editor-json': {type: 'string'},
  'source-dir': {type: 'string'}}});
const read = (file) => fs.readFileSync(path.join(options['source-dir'], file), 'utf8')
  .replace(/\s+/g, ' ');
const {clang} = JSON.parse(fs.readFileSync(options['editor-json'], 'utf8'));
const editor = read('web/page/editor/editor.js');
const limit = (name) => {
  const found = editor.match(new RegExp(`const limits = \\{[^}]*\\b${name}: ([^,}]+)`));
  if (!found) throw new Error(`web/page/editor/editor.js sets no limits.${name}`);
  return Function(`return ${found[1]}`)();
};
const lessons = fs.readdirSync(path.join(options['source-dir'], 'docs/lessons'))
  .filter((name) => /^\d+-.*\.md$/.test(name))
  .map((name) => (read(`docs/lessons/${name}`).match(/<!-- exercise:/g) ?? []).length);
const mb = (bytes, digits) => (bytes / 1e6).toFixed(digits);
const mib = (bytes) => String(bytes / (1 << 20));

// [file, the text around the figure with (\S+) where it stands, the figure it must be]
const figures = [
  ['README.md', /(\S+) MB once from any host/, mb(clang.sent, 0)],
  ['README.md', /\((\S+) MB unpacked\)/, mb(clang.bytes, 0)],
  ['docs/platforms.md', /`wasm32-wasip1`, (\S+) MB/, mb(clang.bytes, 1)],
  ['docs/platforms.md', /ships gzipped: (\S+) MB sent by any host/, mb(clang.sent, 1)],
  ['docs/platforms.md', /the page test's\) sends (\S+) MB of the compiler/, mb(clang.sent, 1)],
  ['docs/platforms.md', /of the compiler where it sent (\S+) MB/, mb(clang.bytes, 1)],
  ['docs/platforms.md', /the stack \((\S+) MB, first in memory/, mib(stackBytes)],
  ['docs/platforms.md', /the memory \((\S+) MB at most\)/, mib(memoryBytes)],
  ['docs/platforms.md', /for at most (\S+) seconds/, String(limit('seconds'))],
  ['docs/platforms.md', /it may write (\S+) MB, past which/, mib(limit('output'))],
  ['docs/platforms.md', /stopped; it may take (\S+) MB/, mib(memoryBytes)],
  ['docs/platforms.md', /A road shows at most (\S+) calls of one run/, String(callsShown)],
  ['README.md', /The tour\*\* is (\S+) lessons/, String(lessons.length)],
  ['README.md', /(\S+) exercises, in \S+ of the lessons/,
    String(lessons.reduce((sum, n) => sum + n, 0))],
  ['README.md', /exercises, in (\S+) of the lessons/, String(lessons.filter((n) => n).length)],
  ['web/build/editor/about.html', /with at most (\S+) MB of memory/, mib(memoryBytes)],
  ['web/build/editor/about.html', /for at most (\S+) seconds/, String(limit('seconds'))],
  ['web/build/editor/about.html', /may write at most (\S+) MB/, mib(limit('output'))],
];
let failed = 0;
for (const [file, pattern, want] of figures) {
  const found = read(file).match(pattern);
  if (found?.[1] === want) continue;
  console.error(`${file}: ${found ? `'${found[0]}' says ${found[1]}` :
    `nothing matches ${pattern}`}, where the figure is ${want}`);
  ++failed;
}
if (failed) process.exit(1);
console.log(`${figures.length} figures hold`);
