// The site build's C++ runtime: where its sources come from (web/build/editor/runtime-source.mjs),
// the machine's apt sources turned into their source archives and a Debian version into its
// upstream one, which names the tarball; and what is compiled of them (runtime-build.mjs), on a
// small tree of sources made here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {runtimeLibraries} from '../../build/editor/runtime-build.mjs';
import {asSourceArchives, upstreamVersion} from '../../build/editor/runtime-source.mjs';

test('apt sources as their source archives, and the upstream version of a Debian one', () => {
  const lists = [
    ['deb http://deb.debian.org/debian bookworm main',
      'deb-src http://deb.debian.org/debian bookworm main'],
    ['deb [arch=amd64 signed-by=/k.gpg] http://security.debian.org/ bookworm-security main\n' +
      '# deb http://example.org/ off main\ndeb-src http://deb.debian.org/debian bookworm main',
    'deb-src [arch=amd64 signed-by=/k.gpg] http://security.debian.org/ bookworm-security main\n' +
      '# deb http://example.org/ off main\ndeb-src http://deb.debian.org/debian bookworm main'],
    ['Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n\n' +
      'Types: deb deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security',
    'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n\n' +
      'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security'],
    ['debian-archive-keyring is no entry', 'debian-archive-keyring is no entry'],
  ];
  for (const [list, archives] of lists) assert.equal(asSourceArchives(list), archives);
  for (const [version, upstream] of [['1:22.1.8-1~deb12u1', '22.1.8'], ['22.1.8-1', '22.1.8'],
    ['2:1.2-3-4', '1.2-3'], ['1.0', '1.0']]) {
    assert.equal(upstreamVersion(version), upstream, version);
  }
});

test('each source that the runtime compiles is in the tree its compile reads', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'opdemo-runtime-'));
  const sources = ['libcxxabi/include/cxxabi.h', 'libcxx/src/include/config_elast.h',
    'libunwind/include/unwind.h', 'libunwind/src/Unwind-wasm.c',
    'compiler-rt/lib/builtins/wasm/__cpp_exception.S',
    ...['abort_message', 'cxa_aux_runtime', 'cxa_default_handlers', 'cxa_demangle',
      'cxa_exception', 'cxa_exception_storage', 'cxa_guard', 'cxa_handlers', 'cxa_personality',
      'cxa_vector', 'cxa_virtual', 'fallback_malloc', 'private_typeinfo', 'stdlib_exception',
      'stdlib_new_delete', 'stdlib_stdexcept', 'stdlib_typeinfo']
        .map((name) => `libcxxabi/src/${name}.cpp`),
    'libcxxabi/src/demangle/ItaniumDemangle.h'];
  for (const file of sources) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), {recursive: true});
    fs.writeFileSync(path.join(dir, file), file);
  }
  const read = [];
  const libraries = runtimeLibraries(dir, (file) => {
    read.push(path.relative(dir, file));
    return fs.readFileSync(file);
  });
  const at = (tree, file) => file.split('/').reduce((node, part) => node?.[part], tree);
  assert.deepEqual(libraries.map((l) => l.name), ['libc++abi', 'libunwind']);
  for (const {name, files, objects} of libraries) {
    for (const {args, output} of objects) {
      const source = args[args.indexOf('-c') + 1];
      assert.equal(String(at(files, source)), source, `${name}: ${source}`);
      assert.equal(args.at(-1), output);
    }
    // Headers of nested folders too, at their paths.
    if (name === 'libc++abi') {
      assert.equal(String(at(files, 'libcxxabi/src/demangle/ItaniumDemangle.h')),
          'libcxxabi/src/demangle/ItaniumDemangle.h');
    }
  }
  assert.deepEqual([...new Set(read)].sort(), [...sources].sort());
  fs.rmSync(dir, {recursive: true, force: true});
});
