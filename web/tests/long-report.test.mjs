// A long report (the capacity project of the benchmarks, hundreds of pages) is drawn only where
// it is on screen: a few pages of lines at a time, the lines of a page there when it is scrolled
// to, the report's own lines in order.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { runAnsweringYes, sharedPage } from './browser.mjs';
import { repo } from './native.mjs';

const generator = join(repo, 'build', 'capacity_project');
const shared = sharedPage();

test('a long report is drawn where it is on screen', { skip: !existsSync(generator) && 'needs build/capacity_project' },
  async () => {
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
