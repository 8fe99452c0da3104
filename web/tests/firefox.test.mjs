// The page in Firefox, opened from disk: the sample (and a broken file) through zef.run, and
// the sample opened (its schematic drawn) and run through the visible page's 計算開始 answered
// はい with its report saved by the page's button, each byte for byte the native zef's; the page
// reports no error.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { downloaded, openFirefox, openPage, runAnsweringYes, runInPage } from './browser.mjs';
import { maskTimes, repo, runNative } from './native.mjs';

const sample = `${repo}/examples/RAV.DAT`;
const downloads = mkdtempSync(join(tmpdir(), 'zef-firefox-downloads-'));
const errors = [];
let session, page;
before(async () => {
  session = await openFirefox(downloads);
  page = await openPage(session.context, errors);
});
after(async () => {
  await session?.close();
  rmSync(downloads, { recursive: true, force: true });
  assert.deepEqual(errors, [], 'the page reported errors');
});

// The sample completes; the broken file fails on a C++ exception, which the module throws and
// catches as WebAssembly exceptions.
test('zef.run in Firefox: the native status, transcript and report', async () => {
  for (const [file, status] of [[sample, 0], [`${repo}/tests/data/bad/single_too_large.dat`, 1]]) {
    const native = runNative(file);
    const web = await runInPage(page, readFileSync(file), { answers: 'yes', name: basename(file) });
    assert.equal(web.status, status, file);
    assert.equal(web.status, native.status, file);
    assert.equal(maskTimes(web.transcript), maskTimes(native.transcript), file);
    assert.ok(Buffer.from(web.report).equals(native.report),
      `${file}: ${web.report.length} report bytes in the page, ${native.report.length} native`);
  }
});

test('the sample through 計算開始 in Firefox, answered はい: the saved RAV_出力結果.txt is the native report', async () => {
  await page.click('#open-sample');
  // The schematic laid out by Graphviz in its own worker, and drawn: a circle a node.
  await page.waitForFunction(() => document.querySelectorAll('#schematic-svg .node circle').length > 0);
  assert.doesNotMatch(await page.$eval('#wb-status', (e) => e.textContent), /描けません/);
  await runAnsweringYes(page);
  await page.click('#download-report');
  const saved = await downloaded(downloads, 'RAV_出力結果.txt');
  const native = runNative(sample);
  assert.ok(saved.equals(native.report), `report: ${saved.length} bytes saved, ${native.report.length} native`);
});
