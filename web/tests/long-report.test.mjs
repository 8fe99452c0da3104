// A large project (the capacity project of the benchmarks) is drawn only where it is on screen:
// the long report a few pages of lines at a time, the lines of a page there when it is scrolled
// to, the report's own lines in order; the editor's long tables in blocks of rows, a far row
// drawn when it is scrolled to or selected in the schematic, and edited as any other.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { runAnsweringYes, sharedPage } from './browser.mjs';
import { repo } from './native.mjs';

const generator = join(repo, 'build', 'capacity_project');
const shared = sharedPage();
const skip = !existsSync(generator) && 'needs build/capacity_project';

test('a long report is drawn where it is on screen', { skip }, async () => {
    const page = shared.page;
    const bytes = execFileSync(generator, { maxBuffer: 1 << 26 });
    await page.evaluate(async (data) => { await window.zef.open(new Uint8Array(data), 'capacity.dat'); }, Array.from(bytes));
    await runAnsweringYes(page);
    const report = await page.evaluate(async (data) =>
      (await window.zef.run(new Uint8Array(data), { answers: 'yes', name: 'capacity.dat' })).reportText.split('\r\n'),
    Array.from(bytes));
    const pages = await page.$$eval('#report-view .rpage', (p) => p.length);
    assert.ok(pages > 100, `${pages} pages`);
    const drawn = () => page.$$eval('#report-view .rline', (l) => l.map((e) => e.textContent));
    const top = await drawn();
    assert.ok(top.length > 0 && top.length < report.length / 20, `${top.length} of ${report.length} lines drawn`);
    assert.deepEqual(top, report.slice(0, top.length));
    // Scrolled to the end: the last lines there, the first ones gone.
    await page.$eval('#report-view', (v) => { v.scrollTop = v.scrollHeight; });
    await page.waitForFunction((n) => {
      const lines = document.querySelectorAll('#report-view .rline');
      return lines.length > 0 && lines[lines.length - 1].closest('.rpage').dataset.page === String(n - 1);
    }, {}, pages);
    const bottom = await drawn();
    const last = report.at(-1) === '' ? report.slice(0, -1) : report;
    assert.deepEqual(bottom, last.slice(last.length - bottom.length));
    assert.ok(bottom.length < report.length / 20);
  });

test("a large project's editor draws the rows near its view; a far row is drawn when scrolled to or selected", { skip },
  async () => {
    const page = shared.page;
    const bytes = execFileSync(generator, { maxBuffer: 1 << 26 });
    const fields = await page.evaluate(async (data) =>
      (await window.zef.open(new Uint8Array(data), 'capacity.dat')).fieldMap.fields.length, Array.from(bytes));
    const cells = () => page.$$eval('#editor input.cell', (c) => c.length);
    assert.ok(await cells() < fields / 4, `${await cells()} of ${fields} cells drawn`);
    const cell = (row, field) => `#editor input.cell[data-key="19/${row}/${field}"]`;
    assert.equal(await page.$(cell(380, 1)), null, 'a far row of the topology is not drawn');
    // Scrolled to: the block of rows drawn, its cells labelled, an edit made and undone.
    await page.$eval('#editor tbody[data-block="19/361"]', (b) => b.scrollIntoView());
    await page.waitForSelector(cell(380, 8));
    assert.match(await page.$eval(cell(380, 8), (e) => e.getAttribute('aria-label')), /^管路構成 380行 距離1$/);
    const before = await page.$eval(cell(380, 8), (e) => e.value);
    await page.click(cell(380, 8), { count: 3 });
    await page.keyboard.type('987');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('wb-file').textContent.includes('変更あり'));
    assert.equal(await page.$eval(cell(380, 8), (e) => e.value), '987');
    await page.click('#wb-undo');
    await page.waitForFunction((s, v) => document.querySelector(s).value === v, {}, cell(380, 8), before);
    // A node far down the topology selected in the schematic: its row drawn and its name focused.
    await page.$eval('#editor', (v) => { v.scrollTop = 0; });
    assert.equal(await page.$(cell(200, 1)), null);
    await page.$eval('#schematic-svg .node[data-row="200"]', (g) => g.scrollIntoView());
    const at = await page.$eval('#schematic-svg .node[data-row="200"] circle', (c) => {
      const box = c.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
    await page.mouse.click(at.x, at.y);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), '19/200/1');
  });
