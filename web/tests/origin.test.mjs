// The page as a double-click opens it: from disk, in a browser started with no switch about
// files or origins, so its origin is opaque. The calculation, the editor and the checker all
// work there (each of them goes through the worker).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { runAnsweringYes, sharedPage } from './browser.mjs';
import { repo } from './native.mjs';

const shared = sharedPage();

test('opened from disk, the origin is opaque and a run, the editor and the check work', async () => {
  const page = shared.page;
  assert.equal(await page.evaluate(() => window.origin), 'null');
  assert.match(await page.evaluate(() => location.href), /^file:\/\//);

  // The sample opened in the editor, checked and run through the visible page.
  await page.click('#open-sample');
  await page.waitForSelector('#editor input.cell');
  await runAnsweringYes(page);
  assert.equal(await page.$eval('#msg-label', (e) => e.textContent), '水理計算を終了します。');
  assert.ok(await page.$$eval('#report-view .rline', (l) => l.length) > 100, 'the report is shown');

  // The same through the script API: a document with its fields, the check's findings of a
  // file with a mistake in it.
  const bad = readFileSync(`${repo}/tests/data/bad/single_too_large.dat`);
  const reply = await page.evaluate(async (data) => {
    const doc = await window.zef.open(new Uint8Array(data), 'BAD.DAT');
    const findings = await window.zef.check(new Uint8Array(data), 'BAD.DAT');
    return { saved: Array.from(doc.bytes()).length, findings: findings.map((f) => f.level) };
  }, Array.from(bad));
  assert.equal(reply.saved, bad.length);
  assert.ok(reply.findings.includes('エラー'), JSON.stringify(reply.findings));
});
