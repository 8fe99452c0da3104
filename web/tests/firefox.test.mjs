// The page in Firefox, opened from disk: the sample through zef.run, and through the visible
// page's 計算開始 answered はい with its report saved by the page's button, each byte for byte
// the native zef's report; the page reports no error.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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

test('the sample through zef.run in Firefox: the native transcript and report', async () => {
  const native = runNative(sample);
  const web = await runInPage(page, readFileSync(sample), { answers: 'yes' });
  assert.equal(web.status, 0);
  assert.equal(web.status, native.status);
  assert.equal(maskTimes(web.transcript), maskTimes(native.transcript));
  assert.ok(Buffer.from(web.report).equals(native.report),
    `report: ${web.report.length} bytes in the page, ${native.report.length} native`);
});

test('the sample through 計算開始 in Firefox, answered はい: the saved 出力結果.txt is the native report', async () => {
  await page.click('#open-sample');
  await runAnsweringYes(page);
  await page.click('#download-report');
  const saved = await downloaded(downloads, '出力結果.txt');
  const native = runNative(sample);
  assert.ok(saved.equals(native.report), `report: ${saved.length} bytes saved, ${native.report.length} native`);
});
