// The modules that a module imports, found in its text rather than listed by hand: what the site
// copies of the page's code, and what the builds' depfiles name.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

// The relative specifiers of `text`: static and dynamic imports, and the workers and modules it
// names with new URL('...', import.meta.url).
const specifiers = (text) => [
  ...text.matchAll(/\b(?:import|export)\b[^'"`;]*?\bfrom\s*'(\.[^']+)'/g),
  ...text.matchAll(/\bimport\s*\(\s*'(\.[^']+)'\s*\)/g),
  ...text.matchAll(/\bnew URL\(\s*'(\.?[^'/][^']*\.m?js)'\s*,\s*import\.meta\.url\)/g),
].map((m) => m[1]);

// `file` and every module it imports, and those that they import, each once, by absolute path.
// A module the build makes (editor/codemirror.js, which esbuild bundles) is not there to read,
// and is left out.
export function importedBy(file) {
  const found = [path.resolve(file)];
  for (let i = 0; i < found.length; ++i) {
    if (!fs.existsSync(found[i])) continue;
    for (const specifier of specifiers(fs.readFileSync(found[i], 'utf8'))) {
      const target = path.resolve(path.dirname(found[i]), specifier);
      if (!found.includes(target) && fs.existsSync(target)) found.push(target);
    }
  }
  return found;
}

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

// The page's modules: those below web/page/ (but for the files at its top, which the site has at
// its own top) and web/shared/, and the modules of the source tree that they import, each by its
// path in the source tree, where the site keeps it, so that their imports hold in the site as
// they do in the tree.
export function pageModules() {
  const below = (folder) => fs.readdirSync(folder, {recursive: true, withFileTypes: true})
      .filter((e) => e.isFile() && /\.m?js$/.test(e.name))
      .map((e) => path.join(e.parentPath ?? e.path, e.name));
  const page = path.join(web, 'page');
  const entries = [
    ...fs.readdirSync(page).filter((f) => f.endsWith('.mjs')).map((f) => path.join(page, f)),
    ...fs.readdirSync(page, {withFileTypes: true}).filter((e) => e.isDirectory())
        .flatMap((e) => below(path.join(page, e.name))),
    ...below(path.join(web, 'shared')),
  ];
  return [...new Set(entries.flatMap((e) => importedBy(e)))].sort()
      .map((file) => path.relative(path.join(web, '..'), file).split(path.sep).join('/'));
}
