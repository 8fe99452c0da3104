// The workbench in headless Chromium: the editor's document (zef.open) keeps every data file
// byte for byte, edits exactly a field's bytes, undoes and redoes; rows added with their counts
// keep the checker silent; the checker (zef.check) is zef --check's; a mistake typed into a
// cell shows its finding at its line; the schematic of the sample: a shape per node and link,
// none overlapping, the same picture each time, selection both ways, dragged positions kept
// apart in the layout file, and the colours and arrows of a run.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, relative } from 'node:path';
import { test } from 'node:test';
import { openPage, runAnsweringYes, sharedPage } from './browser.mjs';
import { dataFiles, repo, zefBinary } from './native.mjs';

// Another file opened over edits made here: the page asks, and the tests let the edits go.
const shared = sharedPage({ discardEdits: true });

const sample = readFileSync(`${repo}/examples/RAV.DAT`);
const cp932 = (text) => execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text });

/** What `zef --check` prints for the bytes, named `name`: its finding lines, without the summary. */
function nativeCheck(bytes, name) {
  const dir = mkdtempSync(join(tmpdir(), 'zef-check-'));
  try {
    writeFileSync(join(dir, name), bytes);
    const run = spawnSync(zefBinary, ['--check', name], { cwd: dir });
    return run.stdout.toString('utf8').split('\n').slice(0, -2);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Opens the bytes in the page as the document `window.doc`; returns its bytes as saved. */
async function openDoc(bytes, name = 'RAV.DAT') {
  return shared.page.evaluate(async (data, n) => {
    window.doc = await window.zef.open(new Uint8Array(data), n);
    return Array.from(window.doc.bytes());
  }, Array.from(bytes), name);
}
const docBytes = async () => Buffer.from(await shared.page.evaluate(() => Array.from(window.doc.bytes())));
const problems = () => shared.page.evaluate(async () => (await window.doc.problems()).map((f) => f.text));

test('every data file of the tests opens and saves as the same bytes', async () => {
  for (const file of dataFiles()) {
    const bytes = readFileSync(file);
    const saved = await openDoc(bytes, basename(file));
    assert.ok(Buffer.from(saved).equals(bytes), relative(repo, file));
  }
  // Saved through the page's button: a download of the file under its name, its bytes as opened.
  const file = `${repo}/tests/data/duplicated_node_name.dat`;
  const dir = mkdtempSync(join(tmpdir(), 'zef-save-'));
  try {
    const cdp = await shared.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await openDoc(readFileSync(file), basename(file));
    await shared.page.click('#wb-save');
    for (let k = 0; k < 100 && !readdirSync(dir).includes(basename(file)); ++k) await new Promise((r) => setTimeout(r, 50));
    assert.ok(readFileSync(join(dir, basename(file))).equals(readFileSync(file)));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('zef.check gives the findings zef --check prints, for every data file', async () => {
  for (const file of dataFiles()) {
    const name = basename(file);
    const web = await shared.page.evaluate(async (data, n) => (await window.zef.check(new Uint8Array(data), n)),
      Array.from(readFileSync(file)), name);
    assert.deepEqual(web.map((f) => f.text), nativeCheck(readFileSync(file), name), relative(repo, file));
    for (const f of web) assert.ok(['注意', '警告', 'エラー'].includes(f.level) && f.text.includes(f.message));
  }
});

// An edit replaces the field's bytes and nothing else, in the file's encoding and line ends;
// undo gives the file back, redo the edit again.
test('one edit changes exactly the bytes of its field; undo and redo', async () => {
  const everySection = readFileSync(`${repo}/tests/data/every_section.dat`, 'utf8');
  const cases = [
    { name: 'RAV.DAT', bytes: sample, at: [19, 2, 8], old: '240', text: '245', want: '245' },
    { name: 'RAV.DAT', bytes: sample, at: [10, 1, 2], old: 'DCIP', text: 'DCIP, 内面', want: '"DCIP, 内面"' },
    { name: 'tree_devices.dat', bytes: readFileSync(`${repo}/tests/data/golden/tree_devices.dat`), encoding: 'cp932',
      at: [4, 1, 2], old: '砂壌土', text: '黒ボク土', want: '黒ボク土' },
    { name: 'crlf.dat', bytes: cp932(everySection.replace(/\n/g, '\r\n')), encoding: 'cp932',
      at: [1, 1, 11], old: '0', text: '未使用', want: '未使用' },
    { name: 'bom.dat', bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(everySection)]),
      at: [25, 1, 2], old: '-8.0', text: '-7.5', want: '-7.5' },
  ];
  for (const c of cases) {
    const label = `${c.name} ${c.at.join('/')}`;
    await openDoc(c.bytes, c.name);
    await shared.page.evaluate((at, text) => window.doc.set(...at, text), c.at, c.text);
    const edited = await docBytes();
    const encode = (t) => (c.encoding === 'cp932' ? cp932(t) : Buffer.from(t));
    const at = c.bytes.indexOf(encode(c.old), await shared.page.evaluate((a) => window.doc.fieldMap.fields.find(
      (f) => f.section === a[0] && f.row === a[1] && f.field === a[2]).begin - 1, c.at));
    const want = Buffer.concat([c.bytes.subarray(0, at), encode(c.want), c.bytes.subarray(at + encode(c.old).length)]);
    assert.ok(edited.equals(want), label);
    assert.equal(await shared.page.evaluate((a) => window.doc.field(...a).text, c.at), c.text, `${label}: read back`);
    assert.equal(await shared.page.evaluate(() => window.doc.undo()), true);
    assert.ok((await docBytes()).equals(c.bytes), `${label}: undo`);
    assert.equal(await shared.page.evaluate(() => window.doc.redo()), true);
    assert.ok((await docBytes()).equals(want), `${label}: redo`);
  }
  // A field that cannot hold the text is refused, the file unchanged.
  await openDoc(sample);
  await assert.rejects(shared.page.evaluate(() => window.doc.set(19, 1, 1, 'a"b')), /二重引用符/);
  assert.ok((await docBytes()).equals(sample));
});

test('a node added with its link and loop keeps the checker silent; counts follow the rows', async () => {
  await openDoc(sample);
  const steps = [
    // Node 21 after node 20: a row in the topology, the node areas and the miscellaneous supply.
    () => window.doc.addRow(19, 20, ['21']),
    () => window.doc.set(19, 20, 2, '21'),  // node 20: following node 21,
    () => window.doc.set(19, 20, 5, '1'),   // a designed diameter,
    () => window.doc.set(19, 20, 8, '90'),  // 90 m,
    () => window.doc.set(19, 20, 15, '1'),  // one link out;
    () => window.doc.set(19, 21, 14, '1'),  // node 21: one link in,
    () => window.doc.set(21, 21, 2, '8000'),
    () => window.doc.set(21, 21, 3, '17.2'),
    () => window.doc.addRow(20, 8, ['20', '21']),  // and an open path to it.
  ];
  for (const step of steps) await shared.page.evaluate(step);
  assert.deepEqual(await problems(), []);
  const text = (await docBytes()).toString('utf8');
  assert.deepEqual(nativeCheck(await docBytes(), 'RAV.DAT'), []);
  assert.match(text, /\n21,,,,0,0,0,0,0,0,0,0,0,1,0\n E,/, 'the topology row, before the end record');
  assert.match(text, /\n20,21\nE\n/, 'the open path, ended by E');
  assert.match(text, /\n21,0,0\n/, 'the miscellaneous supply row');
  const run = await shared.page.evaluate(async () => {
    const r = await window.zef.run(window.doc.bytes(), { answers: 'yes' });
    return { status: r.status, nodes: (await r.periods[0].load()).nodesCsv };
  });
  assert.equal(run.status, 0);
  assert.match(run.nodes, /\r\n21,17\.2,/);

  // The pressure-control nodes: 減圧 follows the rows; without rows the section goes.
  const count = () => shared.page.evaluate(() => window.doc.field(2, 1, 6).text);
  await shared.page.evaluate(() => window.doc.addRow(25, 1, ['7', '12']));
  assert.equal(await count(), '2');
  assert.deepEqual(await problems(), []);
  await shared.page.evaluate(() => window.doc.removeRow(25, 1));
  await shared.page.evaluate(() => window.doc.removeRow(25, 1));
  assert.equal(await count(), '0');
  assert.equal(await shared.page.evaluate(() => window.doc.section(25)), undefined);
  assert.ok(!(await docBytes()).toString('utf8').includes('２３．加減圧節点'), 'the section is gone with its comment');
  assert.deepEqual(await problems(), []);
  await shared.page.evaluate(() => window.doc.addRow(25, 0, ['14', '-45']));
  assert.equal(await count(), '1');
  assert.deepEqual(await problems(), []);
  // Moved down and back up: the file as it was.
  const before = await docBytes();
  await shared.page.evaluate(() => window.doc.moveRow(19, 3, 1));
  assert.notDeepEqual(await docBytes(), before);
  await shared.page.evaluate(() => window.doc.moveRow(19, 4, -1));
  assert.ok((await docBytes()).equals(before));
});

// A miscellaneous supply category: 雑給 follows its rows, its column of units in every node's
// row follows it; without categories both sections go, and come back with the first.
test('a category takes its column of units with it', async () => {
  await openDoc(sample);
  const state = () => shared.page.evaluate(() => {
    const text = new TextDecoder().decode(window.doc.bytes());
    const node12 = window.doc.field(24, 12, 1);  // node 12's row of units
    return [window.doc.field(2, 1, 5).text, node12 ? text.split('\n')[node12.line - 1] : ''];
  });
  const steps = [
    [() => window.doc.addRow(23, 2, ['牛舎', '40']), ['3', '12,  4, 35,0']],
    // The units change places; the blanks and commas between them stay.
    [() => window.doc.moveRow(23, 1, 1), ['3', '12,  35, 4,0']],
    [() => window.doc.removeRow(23, 3), ['2', '12,  35, 4']],
    [() => window.doc.removeRow(23, 1), ['1', '12, 4']],
    [() => window.doc.removeRow(23, 1), ['0', '']],
    [() => window.doc.addRow(23, 0, ['農家住宅', '1000']), ['1', '12,0']],
  ];
  for (const [step, want] of steps) {
    await shared.page.evaluate(step);
    assert.deepEqual(await state(), want);
    assert.deepEqual(await problems(), []);
  }
  assert.equal(await shared.page.evaluate(() => window.doc.section(24).name), '節点雑給水');
});

test('a mistake typed into a cell shows the checker\'s finding at its line, and leads to the cell', async () => {
  await shared.page.click('#open-sample');
  await shared.page.waitForSelector('#editor input.cell[data-key="19/3/8"]');
  const cell = '#editor input.cell[data-key="19/3/8"]';
  await shared.page.click(cell, { clickCount: 3 });
  await shared.page.keyboard.type('26O');
  await shared.page.waitForSelector(`${cell}.p-warning`);
  assert.equal(await shared.page.$eval(cell, (e) => e.value), '26O');
  const listed = await shared.page.$$eval('#problems tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const text = sample.toString('utf8').replace(/^ 3, 4, 6,  ,   1,   1,   0,  260,/m, ' 3, 4, 6,  ,   1,   1,   0,  26O,');
  const native = nativeCheck(Buffer.from(text), 'RAV.DAT');
  assert.equal(listed.length, native.length);
  const line = text.split('\n').findIndex((l) => l.startsWith(' 3, 4, 6')) + 1;
  assert.deepEqual(listed[0].slice(0, 3), [`${line}行目`, '警告', '管路構成']);
  assert.match(listed[0][3], /「26O」/);
  assert.ok(native[0].startsWith(`${line}行目（管路構成）: 警告: ${listed[0][3]}`));
  // The finding leads to its cell.
  await shared.page.click('#schematic-svg');  // somewhere else first
  await shared.page.click('#problems tbody tr');
  assert.equal(await shared.page.evaluate(() => document.activeElement.dataset.key), '19/3/8');
  // Undone by the toolbar: the cell and the list as before.
  await shared.page.click('#wb-undo');
  await shared.page.waitForFunction(() => document.querySelectorAll('#problems tbody tr').length === 0);
  assert.equal(await shared.page.$eval(cell, (e) => e.value), '260');
});

/** The node circles of the schematic in the page's pixels, by name. */
const nodeShapes = () => shared.page.$$eval('#schematic-svg .node', (nodes) => nodes.map((g) => {
  const box = g.querySelector('circle').getBoundingClientRect();
  return { name: g.querySelector('text').textContent, x: box.x + box.width / 2, y: box.y + box.height / 2, r: box.width / 2,
    at: g.getAttribute('transform') };
}));

test('the schematic of the sample: a shape per node and link, none overlapping, the same each time', async () => {
  await shared.page.click('#open-sample');
  await shared.page.waitForFunction(() => document.querySelectorAll('#schematic-svg .node').length > 0);
  const expected = await shared.page.evaluate(async (data) => {
    window.doc = await window.zef.open(new Uint8Array(data), 'RAV.DAT');
    const doc = window.doc;
    const names = [], links = [];
    for (let r = 1; r <= doc.nodeCount(); ++r) {
      names.push(doc.field(19, r, 1).text);
      for (let slot = 1; slot <= 3; ++slot) if (doc.field(19, r, 4 + slot).value > 0) links.push(`${r}/${slot}`);
    }
    return { names, links };
  }, Array.from(sample));
  assert.equal(expected.names.length, 20);
  assert.equal(expected.links.length, 21);
  await shared.page.waitForFunction(() => document.querySelectorAll('#schematic-svg .node').length === 20);
  const shapes = await nodeShapes();
  assert.deepEqual(shapes.map((s) => s.name).sort(), [...expected.names].sort());
  const links = await shared.page.$$eval('#schematic-svg path.link', (p) => p.map((e) => `${e.dataset.row}/${e.dataset.slot}`));
  assert.deepEqual(links.sort(), [...expected.links].sort());
  for (const a of shapes)
    for (const b of shapes)
      if (a !== b) assert.ok(Math.hypot(a.x - b.x, a.y - b.y) >= a.r + b.r, `${a.name} and ${b.name} overlap`);
  // The source, the loops and the valve are marked; every link is labelled.
  assert.equal(await shared.page.$$eval('#schematic-svg .node.source', (n) => n.length), 1);
  assert.equal(await shared.page.$$eval('#schematic-svg polygon.loop.closed', (p) => p.length), 2);
  assert.equal(await shared.page.$$eval('#schematic-svg polyline.loop.open', (p) => p.length), 6);
  assert.match(await shared.page.$eval('#schematic-svg .device', (e) => e.textContent), /^▼減圧弁 -45m$/);
  assert.equal(await shared.page.$$eval('#schematic-svg .link-label', (l) => l.length), 21);

  // Another page on the same file draws the same picture.
  const again = await openPage(shared.session.browser, shared.errors);
  await again.evaluate(async (data) => { await window.zef.open(new Uint8Array(data), 'RAV.DAT'); }, Array.from(sample));
  await again.waitForFunction(() => document.querySelectorAll('#schematic-svg .node').length === 20);
  const picture = (p) => p.$eval('#schematic-svg', (s) => s.innerHTML);
  assert.equal(await picture(again), await picture(shared.page));
  await again.close();
});

test('selection follows a click, from the schematic to the editor and back', async () => {
  const shapes = await nodeShapes();
  const seven = shapes.find((s) => s.name === '7');
  await shared.page.mouse.click(seven.x, seven.y);
  assert.equal(await shared.page.evaluate(() => document.activeElement.dataset.key), '19/7/1');
  assert.ok(await shared.page.$eval('#schematic-svg .node[data-row="7"]', (e) => e.classList.contains('selected')));
  // The editor's diameter cell of node 10's first branch selects that link.
  await shared.page.click('#editor input.cell[data-key="19/10/5"]');
  assert.ok(await shared.page.$eval('#schematic-svg path.link[data-row="10"][data-slot="1"]', (e) => e.classList.contains('selected')));
  assert.equal(await shared.page.$$eval('#schematic-svg .selected', (s) => s.length), 1);
  // A loop's row selects its outline; a click on a link selects its diameter cell.
  await shared.page.click('#editor input.cell[data-key="20/3/1"]');
  assert.ok(await shared.page.$eval('#schematic-svg .loop[data-loop="3"]', (e) => e.classList.contains('selected')));
  const link = await shared.page.$eval('#schematic-svg path.link[data-row="7"][data-slot="1"]', (p) => {
    const at = p.getPointAtLength(p.getTotalLength() / 3);
    const m = p.getScreenCTM();
    return { x: at.x * m.a + at.y * m.c + m.e, y: at.x * m.b + at.y * m.d + m.f };
  });
  await shared.page.mouse.click(link.x, link.y);
  assert.equal(await shared.page.evaluate(() => document.activeElement.dataset.key), '19/7/5');
});

test('dragged positions: the layout file, read with the data file', async () => {
  const before = await nodeShapes();
  const twenty = before.find((s) => s.name === '20');
  await shared.page.mouse.move(twenty.x, twenty.y);
  await shared.page.mouse.down();
  await shared.page.mouse.move(twenty.x + 40, twenty.y - 10, { steps: 5 });
  await shared.page.mouse.up();
  const after = await nodeShapes();
  const moved = after.find((s) => s.name === '20');
  assert.ok(Math.abs(moved.x - twenty.x - 40) < 2 && Math.abs(moved.y - twenty.y + 10) < 2);
  assert.deepEqual(after.filter((s) => s.name !== '20').map((s) => s.at), before.filter((s) => s.name !== '20').map((s) => s.at));
  assert.ok((await docBytes()).equals(sample), 'the data file is untouched');

  // The data file and its layout file chosen together: the node stands where the layout says.
  const dir = mkdtempSync(join(tmpdir(), 'zef-layout-'));
  try {
    const data = join(dir, 'RAV.DAT');
    writeFileSync(data, sample);
    writeFileSync(join(dir, 'RAV.DAT.layout.json'), JSON.stringify({ zefLayout: 1, nodes: { 20: [11.5, 22.5] } }));
    const input = await shared.page.$('#file-input');
    await input.uploadFile(data, join(dir, 'RAV.DAT.layout.json'));
    await shared.page.waitForFunction(() => document.querySelector('#schematic-svg .node[data-row="20"]')?.getAttribute('transform')
      === 'translate(11.5,22.5)');
    assert.match(await shared.page.$eval('#wb-status', (e) => e.textContent), /RAV\.DAT\.layout\.json の配置/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('after a run: nodes by effective head, links by velocity, arrows with the flow', async () => {
  await shared.page.click('#open-sample');
  await runAnsweringYes(shared.page);
  await shared.page.click('#tabs button[data-tab="workbench-pane"]');
  const periods = await shared.page.$$eval('#schematic-period option', (o) => o.map((e) => e.textContent));
  assert.equal(periods.length, 4);
  // Every node with a row in the node table is coloured; every link of a loop has its arrow.
  const coloured = await shared.page.$$eval('#schematic-svg .node circle[style*="fill"]', (c) => c.length);
  assert.equal(coloured, 20);
  assert.equal(await shared.page.$$eval('#schematic-svg .flow-arrow', (a) => a.length), 21);
  // The first link leaves the source: its arrow points away from node 1, downwards.
  const arrow = await shared.page.$eval('#schematic-svg .flow-arrow', (a) => a.getAttribute('transform'));
  assert.match(arrow, /rotate\((8\d|9\d)(\.\d)?\)/);
  // Under a minimum the user sets, nodes stand out: those the node table of the period shown
  // has below it.
  await shared.page.type('#minimum-head', '20');
  const low = await shared.page.$$eval('#schematic-svg .node.low', (n) => n.map((e) => e.querySelector('text').textContent));
  const table = await shared.page.evaluate(async (data) =>
    (await (await window.zef.run(new Uint8Array(data), { answers: 'yes' })).periods[0].load()).nodesCsv, Array.from(sample));
  const below = table.split('\r\n').slice(1, -1).map((l) => l.split(',')).filter((f) => Number(f[3]) < 20).map((f) => f[0]);
  assert.ok(below.length > 0 && below.length < 20);
  assert.deepEqual(low.sort(), below.sort());
  // The value under the pointer.
  const shapes = await nodeShapes();
  const node = shapes.find((s) => s.name === '14');
  await shared.page.mouse.move(node.x, node.y);
  assert.match(await shared.page.$eval('#schematic-tip', (e) => e.textContent), /^節点 14\n減圧弁 -45 m\n動水頭 [\d.]+ m\n地盤高 25\.200 m\n有効水頭/);
});

test('after a run: links labelled with their computed diameters, readable at 1366 wide; a device as the report says', async () => {
  const page = shared.page;
  await page.setViewport({ width: 1366, height: 768 });
  try {
    await page.click('#open-sample');
    await runAnsweringYes(page);
    await page.click('#tabs button[data-tab="workbench-pane"]');
    await page.click('#schematic-fit');
    const results = await page.evaluate(async (data) =>
      (await (await window.zef.run(new Uint8Array(data), { answers: 'yes' })).periods[0].load()).results, Array.from(sample));
    // Every link's label: φ and the diameter the run chose, at 10 px or more on the screen.
    const labels = await page.$$eval('#schematic-svg .link-label', (ls) => ls.map((l) => ({
      link: Number(l.dataset.link), diameter: l.querySelector('tspan').textContent,
      px: parseFloat(getComputedStyle(l).fontSize) * l.getScreenCTM().a,
    })));
    assert.ok(labels.length > 20);
    for (const l of labels) {
      const pipe = results.pipes.find((p) => p.link === l.link);
      assert.equal(l.diameter, `φ${pipe.diameterMm}`, `link ${l.link}`);
      assert.ok(l.px >= 10, `link ${l.link}: ${l.px} px`);
    }
    // The loops' labels at the whole-network view: none over another, none over a node.
    const boxes = await page.$$eval('#schematic-svg .loop-label, #schematic-svg .node circle', (es) => es.map((e) => {
      const b = e.getBoundingClientRect();
      return { label: e.classList.contains('loop-label') ? e.textContent : null, x0: b.left, y0: b.top, x1: b.right, y1: b.bottom };
    }));
    const overlap = (a, b) => a.x0 < b.x1 - 1 && b.x0 < a.x1 - 1 && a.y0 < b.y1 - 1 && b.y0 < a.y1 - 1;
    for (const [k, a] of boxes.entries())
      for (const b of boxes.slice(k + 1))
        if (a.label && b.label) assert.ok(!overlap(a, b), `${a.label} over ${b.label}`);
        else if (a.label?.includes('枝線') || b.label?.includes('枝線')) assert.ok(!overlap(a, b), `${a.label ?? b.label} over a node`);
    // The pointer on a flow arrow reaches the link under it (or a node's circle next to it).
    const hits = await page.$$eval('#schematic-svg .flow-arrow', (as) => as.map((a) => {
      a.scrollIntoView({ block: 'center', inline: 'center' });
      const b = a.getBoundingClientRect();
      const e = document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);
      return e?.closest('.node') ? 'node' : e?.getAttribute('class');
    }));
    assert.equal(hits.length, 21);
    assert.ok(hits.every((c) => c === 'link-hit' || c === 'node'), hits.join());
    // Pumps and valves: the head change the report writes for the first period, as the profile
    // writes it too.
    const file = `${repo}/tests/data/golden/tree_devices.dat`;
    await (await page.$('#file-input')).uploadFile(file);
    await page.waitForFunction(() => !document.querySelector('#emenu_start').disabled);
    await runAnsweringYes(page);
    await page.click('#tabs button[data-tab="workbench-pane"]');
    const shown = await page.$$eval('#schematic-svg .node', (ns) => ns.filter((n) => n.querySelector('.device'))
      .map((n) => [n.querySelector('text').textContent, n.querySelector('.device').textContent]));
    const report = execFileSync('iconv', ['-f', 'CP932', '-t', 'UTF-8'], { input: readFileSync(file.replace(/dat$/, 'report')) })
      .toString();
    const written = new Map();
    for (const [, node, kind, value] of report.matchAll(/^\s+\S+\s+(\S+)\s+(ブ-スタ-ポンプ|減圧弁) = (\S+) m/gm))
      if (!written.has(node)) written.set(node, `${kind === '減圧弁' ? '▼減圧弁 ' : '▲ポンプ +'}${value}m`);
    assert.ok(written.size >= 2, report.slice(0, 200));
    assert.deepEqual(new Map(shown), written);
  } finally {
    await page.setViewport({ width: 1400, height: 1000 });
  }
});

test('names for assistive technology: the dialog, the selected tab, every editor cell', async () => {
  const page = shared.page;
  const a11y = async (selector) => page.accessibility.snapshot({ root: await page.$(selector), interestingOnly: false });
  await page.click('#open-sample');
  await page.waitForSelector('#editor input.cell[data-key="19/2/8"]');
  // Editor cells: section, row and field, as the headings over them say.
  const cells = await page.$$eval('#editor input.cell', (cs) => cs.map((c) => c.getAttribute('aria-label')));
  assert.ok(cells.length > 100 && cells.every((l) => l && l.trim().split(' ').length >= 2), 'every cell named');
  assert.equal((await a11y('#editor input.cell[data-key="19/2/8"]')).name, '管路構成 2行 距離1');
  assert.equal((await a11y('#editor input.cell[data-key="2/1/2"]')).name, '一般パラメータ 高水');
  // Tabs: which one is selected follows the clicks.
  for (const pane of ['tables-pane', 'workbench-pane']) {
    await page.click(`#tabs button[data-tab="${pane}"]`);
    const tabs = (await a11y('#tabs')).children.filter((c) => c.role === 'tab');
    assert.equal(tabs.length, 5);
    assert.deepEqual(tabs.filter((t) => t.selected).map((t) => t.name),
      [await page.$eval(`#tabs button[data-tab="${pane}"]`, (b) => b.textContent)]);
  }
  // The dialog of a run is named by its caption.
  const shown = Number(await page.$eval('#msgboxw', (d) => d.dataset.shown ?? 0));
  await page.click('#emenu_start');
  await page.waitForSelector(`#msgboxw[open][data-shown="${shown + 1}"]`);
  const dialog = await a11y('#msgboxw');
  assert.equal(dialog.role, 'dialog');
  assert.equal(dialog.name, await page.$eval('#msg-caption', (e) => e.textContent));
  await page.click('#msg-all');
  await page.click('#Button1');
  await page.waitForSelector(`#msgboxw[open][data-shown="${shown + 2}"]`);
  await page.click('#Button1');
  await page.evaluate(() => window.zef.idle());
});
