// The checks of the site's pages, loaded in the page: that nothing scrolls sideways, that each
// function a road links leads to its definition in code.html, that the links into the guide and
// its contents lead to the headings they name, that every URL leads to a file of the site, and
// that axe-core finds nothing against the guidelines of accessibility.
// Each takes the page and what it must find, and passes each fault it finds to fail().
import fs from 'node:fs';
import path from 'node:path';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// Fails where the page scrolls sideways, or a block of code or table in it does, but for a road,
// which scrolls by itself where its lines are longer than it is wide: a road's line never
// wraps, and a road that scrolls is not set beside its statements, but has its step's width.
export async function checkWidth(page, what, fail) {
  const widths = await page.evaluate(() => {
    const roads = 'figure.road pre, pre.road-quote';
    const shown = (box) => `${box.innerText.slice(0, 40)}...`;
    return {
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      boxes: [...document.querySelectorAll('pre, .table')]
          .filter((box) => !box.matches(roads) && box.checkVisibility() &&
            box.scrollWidth > box.clientWidth)
          .map((box) => `${shown(box)} (${box.scrollWidth - box.clientWidth} px)`),
      wrapped: [...document.querySelectorAll(roads)].filter((box) => box.checkVisibility())
          .flatMap((box) => {
            const height = parseFloat(getComputedStyle(box).lineHeight);
            return [...box.querySelectorAll('.line')].filter((line) =>
              line.getBoundingClientRect().height > 1.5 * height).map((line) =>
              line.textContent.trim().slice(0, 60));
          }),
      beside: [...document.querySelectorAll('.step figure.road')].filter((figure) => {
        const box = figure.querySelector('pre');
        const step = figure.closest('.step');
        return box.checkVisibility() && box.scrollWidth > box.clientWidth &&
          figure.getBoundingClientRect().width < 0.9 * step.getBoundingClientRect().width;
      }).map((figure) => shown(figure.querySelector('pre'))),
    };
  });
  if (widths.page > 0) fail(`${what}: the page is ${widths.page} px too wide`);
  if (widths.boxes.length) {
    fail(`${what}: ${widths.boxes.length} blocks scroll sideways: ` +
         widths.boxes.slice(0, 3).join('; '));
  }
  if (widths.wrapped.length) {
    fail(`${what}: ${widths.wrapped.length} lines of roads wrap: ${widths.wrapped.slice(0, 3)
      .join('; ')}`);
  }
  if (widths.beside.length) {
    fail(`${what}: ${widths.beside.length} roads beside their statements scroll sideways, where ` +
      `the step's width would show more: ${widths.beside.slice(0, 3).join('; ')}`);
  }
}

// The parameters of a function as gdb names it, or of a function's head in the source: the text
// inside the parentheses after `name`, split at its commas.
function parameters(text, name) {
  const open = text.indexOf(`${name}(`) + name.length;
  if (open < name.length) return null;
  let depth = 0;
  for (let i = open; i < text.length; ++i) {
    depth += text[i] === '(' ? 1 : text[i] === ')' ? -1 : 0;
    if (depth === 0) {
      const inside = text.slice(open + 1, i).trim();
      return inside ? inside.split(',').map((p) => p.trim()) : [];
    }
  }
  return null;
}

// Whether a parameter of the source, "const Matrix& p", is of the type that gdb writes,
// "Matrix const&": the same words, std::int16_t for short, a qualified name or the names at its
// end (a member of Countdown::Iterator names it Iterator), and the same & or *.
function ofType(parameter, type) {
  const suffixes = (w) => w.split('::').map((_, i, names) => names.slice(i).join('::'));
  const words = type.replace(/[*&]/g, ' ').split(' ').filter((w) => w && w !== 'const')
      .map((w) => (w === 'short' ? '(?:short|std::int16_t)' : `(?:${suffixes(w).join('|')})`));
  const marks = (t) => t.replace(/[^*&]/g, '');
  return words.every((w) => new RegExp(`(?:^|[^\\w:])${w}\\b`).test(parameter)) &&
    marks(parameter) === marks(type);
}

// Each function's link leads to code.html, to a definition of that function: its head names
// the function with parameters of the types that gdb names, it ends with a closing brace or is
// defaulted, and a const member's head says const; the == that a defaulted <=> declares leads
// to that <=>.
export async function checkDefinitions(page, base, links, fail) {
  const targets = new Map(links.map((l) => [l.href, l.text]));
  const ids = [...targets.keys()].map((href) => new URL(href));
  const code = new URL('code.html', base).href;
  const elsewhere = ids.find((url) => url.origin + url.pathname !== code);
  if (elsewhere) fail(`a function's link leads elsewhere than code.html: ${elsewhere}`);
  await page.goto(`${base}code.html`);
  const found = await page.evaluate((hashes) => hashes.map((hash) => {
    const element = document.getElementById(decodeURIComponent(hash.slice(1)));
    const lines = element ? [...element.querySelectorAll('.line')].map((l) => l.innerText) : [];
    return {definition: element?.classList.contains('definition') ?? false, lines};
  }), ids.map((url) => url.hash));
  [...targets.values()].forEach((name, i) => {
    const {definition, lines} = found[i];
    const short = name.replace(/\(.*$/, '').replace(/^(?:\w+::)*(?=~?\w+$|operator)/, '');
    const head = lines.slice(0, lines.findIndex((l) => /\{|= default;/.test(l)) + 1).join(' ');
    const want = parameters(name, short);
    // A defaulted <=> declares the == of its class with the same parameters, on its own lines.
    const declaredBy = short === 'operator==' && /operator<=>.*= default;/.test(head) ?
      'operator<=>' : short;
    const got = parameters(head, declaredBy);
    if (!definition || !got || got.length !== want.length ||
        got.some((parameter, j) => !ofType(parameter, want[j])) ||
        !/(?:\}|= default;)\s*(?:\/\/.*)?$/.test(lines.at(-1) ?? '') ||
        (/\) const$/.test(name) && !/\)\s*const\b/.test(head))) {
      fail(`the link of ${name}, ${ids[i].href}, leads to no definition of it: ` +
           `${JSON.stringify(lines.slice(0, 2))}`);
    }
  });
}

// Each step of a program leads to a heading of guide.html that holds its caption; each example
// to the heading, of the guide or of a lesson of the tour, that programs.json names; and each
// link of an example's step to a heading whose section quotes the road of one of the step's
// statements (quoted, as checkSteps() returns them). Returns the links of the programs' steps.
export async function checkGuideLinks(page, base, quoted, byName, fail) {
  const links = await page.$$eval('.program:not(.example) .step', (steps) => steps.map((step) =>
    ({href: step.querySelector('a.section')?.href, caption: step.dataset.caption})));
  const reads = await page.$$eval('.example', (sections) => sections.map((section) =>
    ({name: section.id, href: section.querySelector('.reads a.section')?.href})));
  // The headings of each page that a link leads to, with the blocks of code under each.
  const pages = new Map();
  for (const href of [...links, ...reads, ...quoted].map((l) => l.href).filter(Boolean)) {
    const url = new URL(href);
    if (url.origin === new URL(base).origin) pages.set(url.pathname, null);
  }
  for (const pathname of pages.keys()) {
    await page.goto(new URL(pathname, base).href);
    pages.set(pathname, await page.$$eval('h1, h2, h3, h4, h5, h6', (all) => all.map((h) => {
      const blocks = [];
      for (let e = h.nextElementSibling; e && !/^H[1-6]$/.test(e.tagName);
        e = e.nextElementSibling) {
        if (e.tagName === 'PRE') blocks.push(e.innerText.split('\n'));
      }
      return {id: h.id, text: h.textContent, code: [...h.querySelectorAll('code')]
          .map((c) => c.textContent), blocks};
    })));
  }
  const headingOf = (href, only = null) => {
    const url = href ? new URL(href) : null;
    if (!url || (only && url.pathname !== new URL(only, base).pathname)) return undefined;
    return pages.get(url.pathname)?.find((h) => h.id === decodeURIComponent(url.hash.slice(1)));
  };
  for (const {href, caption} of links) {
    if (!headingOf(href, 'guide.html')?.code.includes(caption)) {
      fail(`the link of ${JSON.stringify(caption)}, ${href}, leads to no heading that holds it`);
    }
  }
  for (const {name, href} of reads) {
    const want = byName[name]?.guide.replace(/`/g, '');
    if (headingOf(href)?.text !== want) {
      fail(`${name}: the link to the section that reads it, ${href}, leads to no heading ` +
           `'${want}'`);
    }
  }
  for (const {href, step, what} of quoted) {
    const quotes = (block) => step.some((s) => s.road && block.some((line, i) =>
      line === s.text && block[i + 1] === s.road[0]));
    if (!headingOf(href)?.blocks.some(quotes)) {
      fail(`${what}: the link ${href} leads to no section that quotes the road of its statements`);
    }
  }
  return links;
}

// The guide's contents, on guide.html and on index.html, are its sections (the headings of level
// 2) and their parts (level 3), in order, each linked to its heading: on the guide a section
// one click away from the contents and a part two, the part's list opened first; on the page
// both one click away from the contents, which the page's own contents lead to. From every
// heading of the guide the bar at the top of the screen leads back to the contents, and a heading
// reached by its link is not under that bar. headings: the guide's, as readExpected() gives them.
export async function checkContents(page, base, where, headings, fail) {
  const want = headings.filter((h) => h.level === 2 || h.level === 3)
      .map((h) => ({level: h.level, text: h.text.replace(/`/g, '')}));
  const listed = (selector) => page.$$eval(`${selector} a`, (links) => links.map((a) => ({
    level: a.closest('details') ? 3 : 2,
    text: a.textContent,
    href: a.href,
    visible: a.checkVisibility(),
    opens: a.closest('details')?.querySelector('summary').checkVisibility() ?? false,
  })));
  const compare = (got, what) => {
    const texts = got.map(({level, text}) => ({level, text}));
    if (!same(texts, want)) {
      const at = want.findIndex((w, i) => !same(w, texts[i]));
      fail(`${what}: the contents list ${JSON.stringify(texts[at])} where the guide's heading ` +
           `${at + 1} is ${JSON.stringify(want[at])}`);
    }
  };
  await page.goto(`${base}index.html`);
  const toGuide = await page.$$eval('header nav a[href="#guide"]', (a) => a.length === 1 &&
      a[0].checkVisibility());
  if (!toGuide) fail(`index.html, ${where}: its contents do not lead to the guide's`);
  const onPage = await listed('#guide nav.guide-contents');
  compare(onPage, `index.html, ${where}`);
  const hidden = onPage.filter((l) => !l.visible);
  if (hidden.length) fail(`index.html, ${where}: ${hidden.length} of the guide's sections hidden`);

  await page.goto(`${base}guide.html`);
  const onGuide = await listed('#contents');
  compare(onGuide, `guide.html, ${where}`);
  const far = onGuide.filter((l) => (l.level === 2 ? !l.visible : !l.opens));
  if (far.length) fail(`guide.html, ${where}: ${far.length} sections more than two clicks away`);
  const guide = new URL('guide.html', base).href;
  const targets = [...onPage, ...onGuide].map((l) => new URL(l.href))
      .filter((url) => url.origin + url.pathname !== guide).map(String);
  if (targets.length) fail(`${where}: contents that lead elsewhere than guide.html: ${targets[0]}`);
  const ids = onGuide.map((l) => decodeURIComponent(new URL(l.href).hash.slice(1)));
  if (!same(ids, onPage.map((l) => decodeURIComponent(new URL(l.href).hash.slice(1))))) {
    fail(`${where}: the contents of the page and of the guide lead to other headings`);
  }
  const stranded = [];
  for (const [i, id] of ids.entries()) {
    await page.goto(`${base}guide.html#${encodeURIComponent(id)}`);
    const at = await page.evaluate((target) => {
      const heading = document.getElementById(target);
      const back = document.querySelector('header a[href="#contents"]');
      const bar = back?.closest('header').getBoundingClientRect();
      const link = back?.getBoundingClientRect();
      return {
        text: heading?.textContent ?? null,
        below: heading && bar ? heading.getBoundingClientRect().top >= bar.bottom - 1 : false,
        back: Boolean(link) && back.checkVisibility() && link.top >= 0 &&
            link.bottom <= window.innerHeight,
      };
    }, id);
    if (at.text !== want[i].text || !at.below || !at.back) stranded.push({id, ...at});
  }
  if (stranded.length) {
    fail(`guide.html, ${where}: ${stranded.length} headings not reached whole, or without the ` +
         `way back to the contents: ${JSON.stringify(stranded.slice(0, 3))}`);
  }
}

// Every URL of each page of the site, of a link or of a file it loads, leads into the site: to a
// file of it, the folder root, and where it names a fragment of a page, to an element of that id
// there.
export async function checkLinks(page, base, root, fail) {
  const pages = fs.readdirSync(root).filter((file) => file.endsWith('.html'));
  const found = {};
  for (const file of pages) {
    await page.goto(new URL(file, base).href);
    found[file] = await page.evaluate(() => ({
      ids: [...document.querySelectorAll('[id]')].map((e) => e.id),
      urls: [...document.querySelectorAll('[href], [src]')].map((e) =>
        new URL(e.getAttribute('href') ?? e.getAttribute('src'), document.baseURI).href),
    }));
  }
  for (const [file, {urls}] of Object.entries(found)) {
    for (const href of new Set(urls.filter((u) => !u.startsWith('data:')))) {
      const url = new URL(href);
      let name = href.startsWith(base) ?
        decodeURIComponent(url.pathname.slice(new URL(base).pathname.length)) : null;
      if (name === '' || name?.endsWith('/')) name += 'index.html';
      const target = name && fs.statSync(path.join(root, name), {throwIfNoEntry: false});
      const id = decodeURIComponent(url.hash.slice(1));
      if (!target?.isFile()) {
        fail(`${file}: the URL ${href} leads to no file of the site`);
      } else if (id && found[name] && !found[name].ids.includes(id)) {
        fail(`${file}: the URL ${href} leads to no element '${id}' of ${name}`);
      }
    }
  }
}

// What axe-core (installed under the page test's npm prefix) finds against WCAG 2.1 A and AA on
// the page as it is: each violation, with the elements it names, fails.
export async function checkAccessibility(page, what, npmPrefix, fail) {
  const axe = path.join(npmPrefix, 'node_modules/axe-core/axe.min.js');
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({path: axe});
  const violations = await page.evaluate(async () => (await window.axe.run(document, {
    runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']},
  })).violations.map((v) => `${v.id} (${v.help}): ${v.nodes.slice(0, 3).map((n) =>
    n.target.join(' ')).join(', ')}${v.nodes.length > 3 ? `, and ${v.nodes.length - 3} more` :
    ''}`));
  for (const violation of violations) fail(`${what}: axe-core: ${violation}`);
}

// The guide and the lessons in a browser that runs no scripts: every heading of their text
// shown, a lesson's program with its steps and roads, each exercise with the files of its start
// and of a solution in place of the buttons that need the editor; nothing scrolling sideways at
// a phone's width. `pages` are the files of the site to read so.
export async function checkWithoutScripts(browser, base, pages, fail) {
  const context = await browser.newContext({javaScriptEnabled: false,
    viewport: {width: 390, height: 844}});
  try {
    const page = await context.newPage();
    for (const file of pages) {
      const what = `${file} without scripts`;
      await page.goto(`${base}${file}`);
      const seen = await page.evaluate(() => {
        const visible = (selector) => [...document.querySelectorAll(selector)]
            .filter((e) => e.checkVisibility());
        return {
          headings: document.querySelectorAll('main :is(h1, h2, h3, h4)').length,
          shownHeadings: visible('main :is(h1, h2, h3, h4)').length,
          lesson: document.body.classList.contains('lesson-page'),
          steps: visible('.lesson-program .step').length,
          roads: visible('.lesson-program figure.road').length,
          exercises: document.querySelectorAll('.exercise').length,
          files: visible('.exercise details.files').length,
          buttons: visible('.exercise button').length,
        };
      });
      if (!seen.headings || seen.shownHeadings !== seen.headings) {
        fail(`${what}: ${seen.shownHeadings} of its ${seen.headings} headings are shown`);
      }
      if (seen.lesson && (!seen.steps || !seen.roads)) {
        fail(`${what}: its program shows ${seen.steps} steps and ${seen.roads} roads`);
      }
      if (seen.files !== 2 * seen.exercises || seen.buttons) {
        fail(`${what}: its ${seen.exercises} exercises show ${seen.files} files' blocks and ` +
          `${seen.buttons} buttons that need the page's scripts`);
      }
      await checkWidth(page, what, fail);
    }
  } finally {
    await context.close();
  }
}
