// Texts of a data file are data: tests/data/markup_texts.dat (the sample with its title, period,
// pipe type, soil, category and node names replaced by markup such as <img onerror>, </text>,
// formulas, quotes and a very long title) in headless Chromium, the page opened from disk. Every
// view shows the texts as written: the editor, the findings, the schematic with its SVG, PNG and
// print, the report and its print, the tables and their CSV, the grade profile and its SVG, the
// design tab; no element is injected and no script runs. Node names such as __proto__ and
// toString keep dragged positions like any other name, through the layout file; a layout file
// that is not one is refused with its cause, and nothing else changes.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { downloaded, runAnsweringYes, sharedPage } from './browser.mjs';
import { repo } from './native.mjs';

const shared = sharedPage({ discardEdits: true });
const file = `${repo}/tests/data/markup_texts.dat`;
const name = 'markup_texts.dat';

const title = '<img src=x onerror=window.zefInjected=1>南原地区用水管路</title></text>"引用" &amp; &lt;b&gt; ' +
  'とても長い事業名の説明'.repeat(18);
const periods = ['<img src=x onerror="window.zefInjected=2">普通期', '</text><script>window.zefInjected=3</script>代かき１日目',
  '=WEBSERVICE("http://example.invalid/２日目")', "@SUM(1+1)*cmd|' /C calc'!A0"];
const types = ['PVC', '=HYPERLINK("http://example.invalid")', '-2+3+<b onmouseover=window.zefInjected=4>SP</b>'];
const soils = ['<i>壌土</i>', '@砂壌土', '+埴壌土"'];
const category = '<u>農家住宅</u>';
const longNode = `${'とても長い名前の分水工'.repeat(4)}16`;
const nodes = ['=1+1', '2', '<b>3</b>', '4', '5', '</text>', '-7+A1', '8', '9', '節"10"', '11',
  '<img src=x onerror=window.zefInjected=12>', '13', '@14', '15', longNode, '17', 'toString', '19', '__proto__'];

let downloads;
before(() => { downloads = mkdtempSync(join(tmpdir(), 'zef-markup-')); });
after(() => rmSync(downloads, { recursive: true, force: true }));

/** What markup in a text would have made of the page: a script that ran, elements or handlers
 *  that came from the data. */
const injected = (page) => page.evaluate(() => ({
  ran: window.zefInjected ?? null,
  elements: [...document.querySelectorAll('img, b, i, u, [onerror], [onmouseover], [onload]')].map((e) => e.outerHTML.slice(0, 80)),
  scripts: document.querySelectorAll('script').length,
}));

/** A download of the page into the test's folder, the file named `fileName`, once written whole. */
async function download(page, button, fileName) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  for (const f of readdirSync(downloads)) rmSync(join(downloads, f));
  await page.click(button);
  return downloaded(downloads, fileName);
}

/** The name and transform of every node of the schematic. */
const nodeShapes = (page) => page.$$eval('#schematic-svg .node', (gs) => gs.map((g) => {
  const r = g.querySelector('circle').getBoundingClientRect();
  return { name: g.querySelector('text').textContent, at: g.getAttribute('transform'), x: r.x + r.width / 2, y: r.y + r.height / 2 };
}));

/** Opens the data file (with other files chosen with it) as ファイルを開く does; resolves when the
 *  schematic has drawn its nodes. */
async function openFiles(page, ...files) {
  await (await shared.page.$('#file-input')).uploadFile(...files);
  await page.waitForFunction((n) => document.querySelectorAll('#schematic-svg .node').length === n
    || document.querySelector('#wb-status.error'), {}, nodes.length);
}

let scriptsBefore = 0;

test('the editor, the findings and the schematic show the texts as written', async () => {
  const { page } = shared;
  scriptsBefore = (await injected(page)).scripts;
  await openFiles(page, file);
  const status = await page.$eval('#wb-status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
  assert.equal(status.error, false, status.text);
  assert.match(await page.$eval('#problems', (e) => e.textContent), /問題はありません/);

  // Every text in its cell as written.
  const cells = await page.$$eval('#editor input.cell', (inputs) => inputs.map((e) => e.value));
  for (const text of [title, ...periods, ...types, ...soils, category, ...nodes]) assert.ok(cells.includes(text), text);

  // The schematic: every node by its name, as text.
  const shapes = await nodeShapes(page);
  assert.deepEqual(shapes.map((s) => s.name).sort(), [...nodes].sort());
  const tip = shapes.find((s) => s.name === 'toString');
  await page.mouse.move(tip.x, tip.y);
  assert.match(await page.$eval('#schematic-tip', (e) => e.textContent), /^節点 toString/);

  // A finding that quotes a field typed with markup, at its cell and in the list.
  const price = await page.$$('#editor input.cell');
  let cell = null;
  for (const input of price) if (await input.evaluate((e) => e.value === '4200')) cell = cell ?? input;
  await cell.click({ clickCount: 3 });
  await cell.type('<b>4200</b>');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /4200<\/b>/.test(document.querySelector('#problems').textContent));
  const finding = await page.$eval('#problems', (e) => e.textContent);
  assert.match(finding, /数値の欄「<b>4200<\/b>」/);
  assert.match(await cell.evaluate((e) => e.title), /「<b>4200<\/b>」/);
  await page.click('#wb-undo');
  await page.waitForFunction(() => /問題はありません/.test(document.querySelector('#problems').textContent));

  // The schematic's SVG: a well-formed document with the names as text; its PNG; its print.
  const svg = (await download(page, '#schematic-svg-download', `${name}.svg`)).toString('utf8');
  const inSvg = await page.evaluate((text) => {
    const d = new DOMParser().parseFromString(text, 'image/svg+xml');
    return { error: d.querySelector('parsererror')?.textContent ?? null,
      names: [...d.querySelectorAll('.node')].map((g) => g.querySelector('text').textContent) };
  }, svg);
  assert.equal(inSvg.error, null);
  assert.deepEqual(inSvg.names.sort(), [...nodes].sort());
  const png = await download(page, '#schematic-png-download', `${name}.png`);
  assert.ok(png.subarray(1, 4).toString() === 'PNG' && png.length > 10000);
  const printed = await page.evaluate(() => {
    let names = null;
    window.print = () => {
      names = [...document.querySelectorAll('#schematic-print-area .node')].map((g) => g.querySelector('text').textContent);
    };
    document.querySelector('#schematic-print').click();
    window.dispatchEvent(new Event('afterprint'));
    return names;
  });
  assert.deepEqual(printed.sort(), [...nodes].sort());

  const seen = await injected(page);
  assert.deepEqual({ ...seen, scripts: seen.scripts - scriptsBefore }, { ran: null, elements: [], scripts: 0 });
});

test('nodes named __proto__ and toString keep dragged positions through the layout file; a file that is not one is refused', async () => {
  const { page } = shared;
  const drag = async (node, dx, dy) => {
    const s = (await nodeShapes(page)).find((n) => n.name === node);
    await page.mouse.move(s.x, s.y);
    await page.mouse.down();
    await page.mouse.move(s.x + dx, s.y + dy, { steps: 5 });
    await page.mouse.up();
  };
  const start = await nodeShapes(page);
  await drag('__proto__', 40, -10);
  await drag('toString', -30, 20);
  const moved = await nodeShapes(page);
  const at = (shapes, node) => shapes.find((s) => s.name === node).at;
  // Where a node stands, to the tenth the layout keeps.
  const place = (shapes, node) => at(shapes, node).match(/-?[\d.]+/g).map((v) => Math.round(Number(v) * 10) / 10).join(',');
  const protoAt = (where) => page.waitForFunction((w) => [...document.querySelectorAll('#schematic-svg .node')]
    .find((g) => g.querySelector('text').textContent === '__proto__')?.getAttribute('transform') === w, {}, where);
  for (const node of ['__proto__', 'toString']) assert.notEqual(at(moved, node), at(start, node), node);
  for (const node of nodes.filter((n) => !['__proto__', 'toString'].includes(n))) assert.equal(at(moved, node), at(start, node), node);

  // Saved as a download (as where the browser has no save dialog), both names in it.
  await page.evaluate(() => { window.showSaveFilePicker = undefined; });
  const saved = JSON.parse((await download(page, '#layout-save', `${name}.layout.json`)).toString('utf8'));
  assert.deepEqual(Object.keys(saved.nodes).sort(), ['__proto__', 'toString']);

  // The data file and its layout file chosen together, from another page state: the positions.
  const dir = mkdtempSync(join(tmpdir(), 'zef-markup-layout-'));
  try {
    await page.click('#layout-reset');
    await protoAt(at(start, '__proto__'));
    writeFileSync(join(dir, name), readFileSync(file));
    writeFileSync(join(dir, `${name}.layout.json`), JSON.stringify(saved));
    await openFiles(page, join(dir, name), join(dir, `${name}.layout.json`));
    await page.waitForFunction(() => /layout\.json/.test(document.querySelector('#wb-status').textContent));
    const restored = await nodeShapes(page);
    for (const node of nodes) assert.equal(place(restored, node), place(moved, node), node);
    assert.match(await page.$eval('#wb-status', (e) => e.textContent), /markup_texts\.dat\.layout\.json の配置/);

    // Not a layout file: refused with its cause; the file opens as without it, at the positions
    // the browser kept for it (none since 自動配置に戻す: the automatic ones).
    const refusals = [['<html>not a layout</html>', 'JSON として読めません'],
      ['{"zefLayout": 1, "nodes": {"__proto__": "left"}}', '節点「__proto__」の位置が座標の組 [x, y] ではありません']];
    for (const [k, [text, cause]] of refusals.entries()) {
      writeFileSync(join(dir, `${name}.layout.json`), text);
      await openFiles(page, join(dir, name), join(dir, `${name}.layout.json`));
      const status = await page.$eval('#wb-status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
      assert.ok(status.error && status.text.includes(`${name}.layout.json を読めません: `) && status.text.includes(cause), status.text);
      assert.match(status.text, /markup_texts\.dat を開きました/);
      const shapes = await nodeShapes(page);
      for (const node of nodes) assert.equal(place(shapes, node), place(start, node), node);
      // Read with 配置を読む: refused, and nothing moves.
      writeFileSync(join(dir, `other${k}.json`), text);
      await (await page.$('#layout-input')).uploadFile(join(dir, `other${k}.json`));
      await page.waitForFunction((c) => document.querySelector('#wb-status').textContent === `配置ファイルを読めません: 配置ファイルではありません（${c}）`
        || document.querySelector('#wb-status').textContent === `配置ファイルを読めません: ${c}`, {}, cause);
      assert.deepEqual((await nodeShapes(page)).map((n) => n.at), shapes.map((n) => n.at));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const seen = await injected(page);
  assert.deepEqual({ ...seen, scripts: seen.scripts - scriptsBefore }, { ran: null, elements: [], scripts: 0 });
});

test('the report and its print, the tables and their CSV, the grade profile and its SVG show the texts as written', async () => {
  const { page } = shared;
  await runAnsweringYes(page);
  await page.click('#tab-report');
  const report = (await page.$$eval('#report-view .rline', (ls) => ls.map((l) => l.textContent))).join('\n');
  for (const text of [title, ...periods, ...types, ...soils, ...nodes]) assert.ok(report.includes(text), text);
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const sheets = (await page.$$eval('#print-area .rline', (ls) => ls.map((l) => l.textContent))).join('\n');
  assert.ok(sheets.includes(title) && sheets.includes(periods[1]));
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));

  // The pipe table: names and types as text; its CSV with formulas opening as text.
  await page.click('#tab-tables');
  await page.select('#table-kind', 'pipes');
  const cells = await page.$$eval('#table-view tbody td', (tds) => tds.map((td) => td.textContent));
  for (const text of [types[1], types[2], '<b>3</b>', '</text>', longNode]) assert.ok(cells.includes(text), text);
  const period = await page.$eval('#table-period', (s) => s.value);
  const csv = (await download(page, '#download-csv', `markup_texts_期別${period}_管路.csv`)).toString('utf8');
  assert.ok(csv.includes(',"\'=HYPERLINK(""http://example.invalid"")",'), csv.slice(0, 300));
  assert.ok(csv.includes(",'-2+3+<b onmouseover=window.zefInjected=4>SP</b>,"));
  assert.ok(csv.includes("\r\n1,1,'=1+1,2,"));

  // The grade profile of loop 4 (the long name and <img ...> under its points): one title,
  // whole; the line under the heading on the drawing, naming the period and the loop.
  await page.click('#tab-profile');
  await page.select('#profile-loop', '4');
  const drawn = await page.$eval('#profile-view svg', (svg) => {
    const texts = [...svg.querySelectorAll('text')];
    const subtitle = texts.find((t) => t.textContent.startsWith('事業名 : '));
    const box = subtitle.getBBox();
    return { titles: [...svg.querySelectorAll('title')].map((t) => t.textContent), subtitle: subtitle.textContent,
      left: box.x, right: box.x + box.width, width: svg.viewBox.baseVal.width, texts: texts.map((t) => t.textContent) };
  });
  const periodName = await page.$eval('#profile-period', (s) => s.selectedOptions[0].textContent);
  assert.equal(drawn.titles.length, 1);
  assert.ok(drawn.titles[0].startsWith(`動水勾配線図　${title}　`) && drawn.titles[0].endsWith('　管網 NO4'), drawn.titles[0]);
  assert.ok(drawn.subtitle.startsWith('事業名 : <img src=x onerror=') && drawn.subtitle.includes('…') &&
    drawn.subtitle.endsWith('　　管網 NO4（枝線）'), drawn.subtitle);
  assert.ok(periods.some((p) => drawn.subtitle.includes(`　　${p}　　`) && periodName.includes(p)), drawn.subtitle);
  assert.ok(drawn.left >= 0 && drawn.right <= drawn.width, `${drawn.left}..${drawn.right} of ${drawn.width}`);
  for (const node of ['4', '8']) assert.ok(drawn.texts.includes(node), node);
  for (const node of [longNode, nodes[11]])
    assert.ok(drawn.texts.some((t) => t.includes('…') && node.startsWith(t.split('…')[0]) && node.endsWith(t.split('…')[1])), node);
  const profile = (await download(page, '#download-svg', `markup_texts_期別${await page.$eval('#profile-period', (s) => s.value)}_管網4.svg`))
    .toString('utf8');
  const parsed = await page.evaluate((text) => {
    const d = new DOMParser().parseFromString(text, 'image/svg+xml');
    return { error: d.querySelector('parsererror')?.textContent ?? null, title: d.querySelector('title')?.textContent };
  }, profile);
  assert.deepEqual(parsed, { error: null, title: drawn.titles[0] });

  const seen = await injected(page);
  assert.deepEqual({ ...seen, scripts: seen.scripts - scriptsBefore }, { ran: null, elements: [], scripts: 0 });
});

test('the design tab lists the links by their names as written', async () => {
  const { page } = shared;
  await page.click('#emenu_design');
  for (const [id, value] of [['#design-min-head', '22.223'], ['#design-evaluations', '200']]) {
    await page.$eval(id, (e) => { e.value = ''; });
    await page.type(id, value);
  }
  const before = Number(await page.$eval('#design-pane', (e) => e.dataset.designs ?? 0));
  await page.click('#design-start');
  await page.waitForFunction((n) => Number(document.querySelector('#design-pane').dataset.designs ?? 0) > n,
    { timeout: 120000 }, before);
  assert.equal(await page.$eval('#design-status', (e) => e.classList.contains('error')), false,
    await page.$eval('#design-status', (e) => e.textContent));
  const links = await page.$$eval('#design-table tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
  assert.ok(links.length > 0);
  const names = links.flatMap((l) => l.split(' → '));
  assert.equal(names.length, 2 * links.length);
  for (const n of names) assert.ok(nodes.includes(n), n);
  assert.ok(names.includes('<b>3</b>') && names.includes('</text>'), names.join(' '));
  const seen = await injected(page);
  assert.deepEqual({ ...seen, scripts: seen.scripts - scriptsBefore }, { ran: null, elements: [], scripts: 0 });
});
