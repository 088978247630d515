// web/page/editor/fragment.mjs: the URL's fragment that carries an edit, written and read back.
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import {test} from 'node:test';

import {editFragment, readFragment} from '../../page/editor/fragment.mjs';

test('an edit\'s files go into the fragment and come back as they were', async () => {
  for (const files of [
    {},
    {'matrix/main.cpp': 'int main() {}\n'},
    {'point/point.h': '// Точка: ✓ "quoted" \\ and \n\ttabs\n', 'point/point.cpp': ''},
    {'a.cpp': 'x'.repeat(100000)},
  ]) {
    const fragment = await editFragment('pointdemo', files);
    assert.match(fragment, /^#edit=pointdemo(?::[A-Za-z0-9_-]+)?$/);
    const read = await readFragment(fragment);
    assert.deepEqual(read, {name: 'pointdemo', files: Object.keys(files).length ? files : null,
      main: null});
  }
});

test('a link that carries main alone, as links did before, opens as it did', async () => {
  const main = 'int main() { return 0; }\n';
  const data = zlib.deflateRawSync(Buffer.from(main)).toString('base64url');
  assert.deepEqual(await readFragment(`#edit=matrixdemo:${data}`),
      {name: 'matrixdemo', files: null, main});
});

test('a fragment that is no edit is none', async () => {
  for (const hash of ['', '#matrixdemo', '#edit=', '#edit=Matrix', '#edit=a b', '#edit=x:+/=']) {
    assert.equal(await readFragment(hash), null, hash);
  }
  await assert.rejects(readFragment('#edit=matrixdemo:AAAA'));
});
