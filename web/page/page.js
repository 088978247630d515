'use strict';
// The script of index.html: it loads the page's module (web/page/programs.mjs, which runs the
// programs and offers their editors) and the service worker that keeps the site for use offline.
// Opened from a file, where browsers such as Chrome load no module and start no worker, the page
// says that it runs nothing, and where to look.
import('./web/page/programs.mjs').then((page) => page.start(), () => {
  for (const section of document.querySelectorAll('.runs')) {
    section.dataset.state = 'not-run';
    section.querySelector('.status').textContent = location.protocol === 'file:' ?
      'Not run: opened from a file, the page cannot start the programs. Serve its folder, as ' +
      'README.txt beside index.html says.' : 'Not run: the page\'s scripts could not be loaded.';
  }
  for (const control of document.querySelectorAll('.edit .download')) {
    control.textContent = 'The editor cannot be loaded in a page opened from a file; serve its ' +
      'folder, as its README.txt says.';
  }
});

if ('serviceWorker' in navigator) navigator.serviceWorker.register('offline.js').catch(() => {});
