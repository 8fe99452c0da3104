// The 最適口径 tab in headless Chromium, the page opened from disk: the sample designed as
// `zef --design` designs it (the same data file for the same seed and budget), shown as a table
// and on the schematic, 反映 as one step of undo after which a run's report gives the design's
// construction cost; a stopped search keeps its best design so far, checked by the calculation.
// The search draws its random numbers by its own rule, so the page and the terminal walk the
// same way for one seed: the budget is large enough for their walks to part otherwise.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { downloaded, sharedPage } from './browser.mjs';
import { repo, zefBinary } from './native.mjs';

const shared = sharedPage({ discardEdits: true });
const sample = readFileSync(`${repo}/examples/RAV.DAT`);
// The lowest effective head the rule design gives at a node whose head the diameters decide.
const minHead = '22.223';

/** `zef --design` of the sample on one thread: the designed data file's bytes. */
function nativeDesign(evaluations) {
  const dir = mkdtempSync(join(tmpdir(), 'zef-design-'));
  try {
    writeFileSync(join(dir, 'RAV.DAT'), sample);
    const run = spawnSync(zefBinary, ['--design', 'RAV.DAT', '--min-head', minHead, '--evaluations', String(evaluations),
      '--threads', '1', '--seed', '1'], { cwd: dir });
    assert.equal(run.status, 0, run.stderr.toString());
    return readFileSync(join(dir, 'RAV_最適.DAT'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Opens the sample, fills the tab's fields and starts; resolves when the design has ended. */
async function design(page, evaluations, { stopWhenFound = false } = {}) {
  await page.evaluate(async (data) => { window.doc = await window.zef.open(new Uint8Array(data), 'RAV.DAT'); },
    Array.from(sample));
  await page.click('#emenu_design');
  assert.equal(await page.$eval('#tab-design', (t) => t.getAttribute('aria-selected')), 'true');
  for (const [id, value] of [['#design-min-head', minHead], ['#design-evaluations', String(evaluations)]]) {
    await page.$eval(id, (e) => { e.value = ''; });
    await page.type(id, value);
  }
  const before = Number(await page.$eval('#design-pane', (e) => e.dataset.designs ?? 0));
  await page.click('#design-start');
  if (stopWhenFound) {
    await page.waitForFunction(() => /最小費用 ¥/.test(document.querySelector('#design-progress').textContent));
    await page.click('#design-stop');
  }
  await page.waitForFunction((n) => Number(document.querySelector('#design-pane').dataset.designs ?? 0) > n,
    { timeout: 120000 }, before);
}

const costOf = (text) => Number(text.replace(/[^0-9]/g, ''));
const summary = (page) => page.$$eval('#design-summary dd', (dd) => dd.map((d) => d.textContent));

test('the sample designed as zef --design designs it; 反映 is one step of undo and the run gives its cost', async () => {
  const { page } = shared;
  const dir = mkdtempSync(join(tmpdir(), 'zef-design-download-'));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await design(page, 20000);
    assert.equal(await page.$eval('#design-status', (e) => e.classList.contains('error')), false,
      await page.$eval('#design-status', (e) => e.textContent));
    await page.click('#design-download-data');
    assert.ok((await downloaded(dir, 'RAV_最適.DAT')).equals(nativeDesign(20000)), 'the terminal designs the same');

    const [rule, best] = (await summary(page)).map(costOf);
    assert.ok(best < rule, `${best} < ${rule}`);
    // The progress drawn, the links listed with both diameters, and shown on the schematic.
    assert.equal(await page.$$eval('#design-chart path.best', (p) => p.length), 1);
    const rows = await page.$$eval('#design-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.ok(rows.length > 0);
    const saving = rows.reduce((sum, r) => sum + costOf(r[4]) - costOf(r[5]), 0);
    assert.ok(Math.abs(saving - (rule - best)) <= rows.length, `${saving} vs ${rule - best}`);
    // The schematic, drawn when its tab is chosen.
    await page.click('#tab-workbench');
    const labels = await page.$$eval('#schematic-svg .link-label.designed', (ls) => ls.map((l) => l.textContent));
    assert.equal(labels.length, rows.length);
    for (const r of rows) assert.ok(labels.some((l) => l.startsWith(`φ${r[3]}`)), `${r[3]} on the schematic`);

    await page.click('#tab-design');
    await page.click('#design-apply');
    await page.waitForFunction(() => /反映しました/.test(document.querySelector('#design-status').textContent));
    const applied = await page.evaluate(() => Array.from(window.doc.bytes()));
    assert.ok(!Buffer.from(applied).equals(sample));
    assert.equal(await page.$eval('#design-apply', (b) => b.disabled), true, 'applied once');
    // The schematic now draws the file's own diameters, which are the design's.
    await page.click('#tab-workbench');
    assert.equal(await page.$$eval('#schematic-svg .link-label.designed', (ls) => ls.length), 0);
    const drawn = await page.$$eval('#schematic-svg .link-label', (ls) => ls.map((l) => l.textContent));
    for (const r of rows) assert.ok(drawn.some((l) => l.startsWith(`φ${r[3]}`)), `${r[3]} in the file`);
    // The edited file run as it stands: its report's construction cost is the design's.
    const report = await page.evaluate(async (data) => {
      const r = await window.zef.run(new Uint8Array(data), { answers: 'yes', encoding: 'utf-8' });
      return r.reportText;
    }, applied);
    assert.match(report, new RegExp(`工事費（概算金額）　\\\\\\s+${best.toLocaleString('en-US')}`));
    // One step of undo gives the file back.
    await page.evaluate(() => window.doc.undo());
    assert.ok(Buffer.from(await page.evaluate(() => Array.from(window.doc.bytes()))).equals(sample));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a stopped design keeps the best design so far, checked by the calculation', async () => {
  const { page } = shared;
  const budget = 400000;
  await design(page, budget, { stopWhenFound: true });
  const status = await page.$eval('#design-status', (e) => e.textContent);
  assert.match(status, /止めた時点の最良の設計/);
  const [rule, best, , evaluations] = await summary(page);
  assert.ok(costOf(best) < costOf(rule));
  assert.match(evaluations, /途中で停止/);
  assert.ok(costOf(evaluations) < budget, evaluations);
  assert.ok(await page.$$eval('#design-table tbody tr', (trs) => trs.length) > 0);
  assert.equal(await page.$eval('#design-apply', (b) => b.disabled), false);
  // The editor went on answering meanwhile: the design ran in a worker of its own.
  assert.equal((await page.evaluate(() => window.zef.check(window.doc.bytes()))).length, 0);
});

test('a design needs a minimum head and a budget of at least 100 evaluations', async () => {
  const { page } = shared;
  for (const [head, evaluations, message] of [['', '20000', '最低有効水頭には 0 以上の数を入れてください'],
    ['-1', '20000', '最低有効水頭には 0 以上の数を入れてください'], ['22', '10', '評価回数には 100 以上の数を入れてください']]) {
    const before = await page.$eval('#design-pane', (e) => e.dataset.designs ?? '0');
    await page.click('#emenu_design');
    await page.$eval('#design-min-head', (e, v) => { e.value = v; }, head);
    await page.$eval('#design-evaluations', (e, v) => { e.value = v; }, evaluations);
    await page.click('#design-start');
    await page.waitForFunction((m) => document.querySelector('#design-status').textContent === m, {}, message);
    assert.equal(await page.$eval('#design-status', (e) => e.classList.contains('error')), true);
    assert.equal(await page.$eval('#design-pane', (e) => e.dataset.designs ?? '0'), before, 'no design started');
  }
});
