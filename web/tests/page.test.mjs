// The visible page in headless Chromium: a run answered in its dialogs (はい, then いいえ at
// the second question, which ends with the message of a declined run), the check's findings
// before the first question, a failing project with its cause, a completed run whose report
// view keeps full-width text on two columns, and its printing on A4 sheets.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openBrowser, openPage, runAnsweringYes, runInPage } from './browser.mjs';
import { maskTimes, repo, runNative } from './native.mjs';

let session;
const errors = [];
before(async () => {
  session = await openBrowser();
});
after(async () => {
  await session?.close();
  assert.deepEqual(errors, [], 'the page reported errors');
});

// The n-th dialog of the page, open.
const dialogOpen = (page, n) => page.waitForSelector(`#msgboxw[open][data-shown="${n}"]`);
const dialogText = (page) => page.$eval('#msg-label', (e) => e.textContent);
const press = (page, button) => page.click(button);
const listLines = (page) => page.$$eval('#linelst .line', (lines) => lines.map((l) => l.textContent));
const progressLines = (transcript) =>
  transcript.split('\n').slice(0, -1).filter((l) => !l.includes(' [はい/いいえ] ') && !l.endsWith(' [ＯＫ]'));

test('the sample with はい, then いいえ at the second question', async () => {
  const page = await openPage(session.browser, errors);
  await page.click('#open-sample');
  assert.match(await page.$eval('#Label1', (e) => e.textContent), /^実行状況 {8}RAV\.DAT$/);
  await page.click('#emenu_start');
  await dialogOpen(page, 1);
  assert.equal(await dialogText(page), '処理を続行しますか。');
  await press(page, '#Button1');
  await dialogOpen(page, 2);
  await press(page, '#Button2');
  // The run ends with the core's message of a declined run, and what it did with the report.
  const declined = (await runInPage(page, readFileSync(`${repo}/examples/RAV.DAT`), { answers: [true, false] }))
    .events.find((e) => e.type === 'declined');
  await dialogOpen(page, 3);
  assert.equal(await dialogText(page), declined.text);
  assert.equal(await page.$eval('#msg-cause', (e) => e.textContent), declined.detail);
  assert.equal(await page.$eval('#Button1', (e) => e.textContent), 'ＯＫ');
  await press(page, '#Button1');
  await page.evaluate(() => window.zef.idle());

  const native = runNative(`${repo}/examples/RAV.DAT`, 'y\nn\n');
  assert.equal(native.status, 3);
  // The progress list: the newest 80 of the lines the terminal prints, without its questions.
  assert.deepEqual((await listLines(page)).map(maskTimes), progressLines(maskTimes(native.transcript)).slice(-80));
  // The report as far as it was written, line by line.
  const want = new TextDecoder('shift_jis').decode(native.report).split('\r\n').slice(0, -1);
  assert.deepEqual(await page.$$eval('#report-view .rline', (l) => l.map((e) => e.textContent)), want);
  await page.close();
});

test('計算開始 shows what the check found in one dialog before the first question', async () => {
  const page = await openPage(session.browser, errors);
  // A diameter typed with a letter O for a zero.
  const found = await page.evaluate(async (data) => {
    const doc = await window.zef.open(new Uint8Array(data), 'RAV.DAT');
    await doc.set(19, 2, 8, '24O');
    return (await doc.problems()).map((f) => f.text);
  }, Array.from(readFileSync(`${repo}/examples/RAV.DAT`)));
  assert.ok(found.length > 0, 'the mistake is found');
  await page.click('#emenu_start');
  await dialogOpen(page, 1);
  assert.match(await dialogText(page), /^データファイルの確認で.+が見つかりました。$/);
  assert.deepEqual((await page.$eval('#msg-cause', (e) => e.textContent)).split('\n'), found);
  assert.equal(await page.$eval('#msg-caption', (e) => e.textContent), 'データファイルの確認');
  await press(page, '#Button1');
  await dialogOpen(page, 2);
  assert.equal(await dialogText(page), '処理を続行しますか。');
  await press(page, '#Button2');
  await dialogOpen(page, 3);
  await press(page, '#Button1');
  await page.evaluate(() => window.zef.idle());
  await page.close();
});

test('a run whose results cannot be shows their findings in one dialog before its end', async () => {
  const page = await openPage(session.browser, errors);
  // The reducing valve's minus sign forgotten: a booster pump that the results check names.
  const data = Buffer.from(readFileSync(`${repo}/examples/RAV.DAT`));
  data[data.indexOf('-45.0')] = 0x20;
  await page.evaluate(async (bytes) => { await window.zef.open(new Uint8Array(bytes), 'RAV.DAT'); }, Array.from(data));
  await page.click('#emenu_start');
  const captions = [];
  for (let n = 1; ; n++) {
    await dialogOpen(page, n);
    const text = await dialogText(page);
    captions.push(await page.$eval('#msg-caption', (e) => e.textContent));
    if (text === '処理を続行しますか。') await page.click('#msg-all');
    await press(page, '#Button1');
    if (text === '水理計算を終了します。') break;
  }
  const results = captions.indexOf('計算結果の確認');
  assert.ok(results >= 0 && results === captions.length - 2, captions.join(', '));
  await page.evaluate(() => window.zef.idle());
  await page.close();
});

test('a file opened during a run opens after it; the results name the file and time of their run', async () => {
  const page = await openPage(session.browser, errors);
  await page.click('#open-sample');
  await page.click('#emenu_start');
  await dialogOpen(page, 1);
  await page.click('#msg-all');
  // はい, and at once another file opened while the run goes on.
  await page.evaluate((data) => {
    document.querySelector('#Button1').click();
    window.opened = window.zef.open(new Uint8Array(data), 'OTHER.DAT');
  }, Array.from(readFileSync(`${repo}/tests/data/golden/tree_devices.dat`)));
  await dialogOpen(page, 2);
  // The run's end: the header still names the file of the run.
  assert.match(await page.$eval('#Label1', (e) => e.textContent), /^実行状況 {8}RAV\.DAT/);
  await press(page, '#Button1');
  await page.evaluate(async () => {
    await window.zef.idle();
    await window.opened;
  });
  assert.match(await page.$eval('#Label1', (e) => e.textContent), /^実行状況 {8}OTHER\.DAT$/);
  // Every results tab names the run's file and says the data open now is another.
  const infos = await page.$$eval('.run-info', (l) => l.map((e) => [e.textContent, e.classList.contains('stale')]));
  assert.equal(infos.length, 4);
  for (const [text, stale] of infos) {
    assert.match(text, /^RAV\.DAT（\d{1,2}:\d{2}:\d{2} の計算）　計算の後にデータが変わりました$/);
    assert.equal(stale, true);
  }
  assert.equal(await page.$$eval('#tabs .stale-mark', (m) => m.length), 3);
  await page.close();
});

test('a failing project shows its cause', async () => {
  const file = `${repo}/tests/data/bad/single_too_large.dat`;
  const native = runNative(file);
  const cause = native.transcript.split('\n').find((l) => l.startsWith('エラー内容: ')).slice('エラー内容: '.length);
  const page = await openPage(session.browser, errors);
  const input = await page.$('#file-input');
  await input.uploadFile(file);
  await page.waitForFunction(() => !document.querySelector('#emenu_start').disabled);
  // The file has findings too: their dialog comes first.
  const findings = await page.evaluate(async (data) => (await window.zef.check(new Uint8Array(data))).length,
    Array.from(readFileSync(file)));
  assert.ok(findings > 0);
  await page.click('#emenu_start');
  await dialogOpen(page, 1);
  await press(page, '#Button1');
  await dialogOpen(page, 2);
  await page.click('#msg-all');  // はい to every question of the run
  await press(page, '#Button1');
  await dialogOpen(page, 3);
  assert.equal(await dialogText(page), 'エラーが起こったため水理計算を終了します。');
  assert.equal(await page.$eval('#msg-cause', (e) => e.textContent), cause);
  assert.equal(await page.$eval('#Button1', (e) => e.textContent), 'ＯＫ');
  await press(page, '#Button1');
  await page.evaluate(() => window.zef.idle());
  const lines = await listLines(page);
  assert.equal(lines.at(-1), `エラー内容: ${cause}`);
  assert.equal(await page.$eval('#linelst .line:last-child', (e) => e.className), 'line cause');
  await page.close();
});

test('a completed run: full-width text on two columns, tables, profiles and A4 sheets', async () => {
  const page = await openPage(session.browser, errors);
  await page.click('#open-sample');
  await page.click('#emenu_start');
  await dialogOpen(page, 1);
  await page.click('#msg-all');
  await press(page, '#Button1');
  await dialogOpen(page, 2);
  assert.equal(await dialogText(page), '水理計算を終了します。');
  await press(page, '#Button1');
  await page.evaluate(() => window.zef.idle());
  // The progress list of the completed run is the terminal's (the runs that stopped at a
  // question before it leave no line of their own).
  const native = runNative(`${repo}/examples/RAV.DAT`);
  assert.deepEqual((await listLines(page)).map(maskTimes), progressLines(maskTimes(native.transcript)).slice(-80));
  // The list has folded to leave the screen to the report; the status line opens it again.
  const listHeight = () => page.$eval('#linelst', (e) => e.getBoundingClientRect().height);
  const folded = await listHeight();
  await page.click('#Label1');
  assert.ok(await listHeight() > folded * 2, 'opened');
  await page.click('#Label1');
  assert.equal(await listHeight(), folded);

  // Every line as wide as its Shift_JIS bytes in half-width columns, every full-width
  // character starting on the column its bytes give it.
  const misaligned = await page.evaluate(() => {
    const view = document.querySelector('#report-view');
    const probe = document.createElement('div');
    probe.className = 'rline';
    probe.style.display = 'inline-block';
    probe.textContent = '0'.repeat(100);
    view.append(probe);
    const column = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const bad = [];
    let wide = 0;
    for (const line of view.querySelectorAll('.rline')) {
      const left = line.getBoundingClientRect().left;
      let col = 0;
      for (const node of line.childNodes) {
        if (node.nodeType === Node.TEXT_NODE) {
          col += node.textContent.length;
          continue;
        }
        const x = (node.getBoundingClientRect().left - left) / column;
        if (Math.abs(x - col) > 0.05) bad.push(`${line.textContent}: column ${x.toFixed(2)} instead of ${col}`);
        col += node.className === 'w' ? 2 : 1;
        wide += node.className === 'w';
      }
    }
    return { bad: bad.slice(0, 5), wide, column };
  });
  assert.ok(misaligned.wide > 100, 'the report has full-width text');
  assert.ok(misaligned.column > 3);
  assert.deepEqual(misaligned.bad, []);

  // The node table of the first period: the numbers as the report's first node table prints
  // them (動水頭, 地盤高, 有効水頭, 静水圧 there; 地盤高 first in the table).
  await page.click('#tabs button[data-tab="tables-pane"]');
  const reportLines = await page.$$eval('#report-view .rline', (l) => l.map((e) => e.textContent));
  const head = reportLines.findIndex((l) => /節点名\s+動水頭\s+地盤高/.test(l));
  const reportRows = [];
  for (let k = head + 5; reportLines[k]?.trim(); ++k) {
    const [name, grade, ground, effective, statical] = reportLines[k].trim().split(/\s+/);
    reportRows.push([name, ground, grade, effective, statical]);
  }
  assert.ok(reportRows.length > 5, "the report's node table");
  const tableRows = await page.$$eval('#table-view tbody tr', (r) => r.map((e) => [...e.cells].map((c) => c.textContent)));
  assert.deepEqual(tableRows, reportRows);

  // Sorted by a column and filtered by a word.
  const rows = await page.$$eval('#table-view tbody tr', (r) => r.length);
  assert.ok(rows > 5);
  await page.click('#table-view th:nth-child(2)');
  const heights = await page.$$eval('#table-view tbody tr td:nth-child(2)', (c) => c.map((e) => Number(e.textContent)));
  assert.deepEqual(heights, [...heights].sort((a, b) => a - b));
  const first = await page.$eval('#table-view tbody tr td', (e) => e.textContent);
  await page.type('#table-filter', first);
  const kept = await page.$$eval('#table-view tbody tr', (r) => r.map((e) => e.textContent));
  assert.ok(kept.length >= 1 && kept.length < rows && kept.every((t) => t.includes(first)));

  // A grade profile: the ground through every point of the loop, the grade and the static
  // level from its first point to its last.
  await page.click('#tabs button[data-tab="profile-pane"]');
  const corners = () => page.$$eval('#profile-view svg polyline', (p) =>
    p.map((e) => e.getAttribute('points').split(' ').map((c) => c.split(',').map(Number))));
  const lines = await corners();
  assert.equal(lines.length, 3);
  assert.ok(lines[0].length >= 2);
  for (const line of lines.slice(1)) {
    assert.ok(line.length >= lines[0].length, 'a corner for every point at least');
    assert.equal(line[0][0], lines[0][0][0]);
    assert.equal(line.at(-1)[0], lines[0].at(-1)[0]);
  }
  // The sample's loop 6 has a reducing valve at node 14: the grade steps down there, two
  // corners at the node's distance, instead of a slope over the pipe before it.
  await page.select('#profile-loop', '6');
  const [ground6, , grade6] = await corners();
  const steps = grade6.filter((c, k) => k > 0 && c[0] === grade6[k - 1][0] && c[1] !== grade6[k - 1][1]);
  assert.equal(steps.length, 1, JSON.stringify(grade6));
  assert.ok(ground6.some((c) => c[0] === steps[0][0]), 'the step stands at a node');

  // Printed: a sheet for every report page (45 lines at most to a sheet), nothing cut. The
  // sheets are made when the browser is about to print.
  assert.equal(await page.$$eval('#print-area .sheet', (s) => s.length), 0);
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const sheets = await page.$$eval('#print-area .sheet', (s) => s.length);
  assert.ok(sheets > 5);
  await page.emulateMediaType('print');
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const dir = mkdtempSync(join(tmpdir(), 'zef-print-'));
  try {
    writeFileSync(join(dir, 'r.pdf'), pdf);
    const info = execFileSync('pdfinfo', [join(dir, 'r.pdf')]).toString();
    assert.equal(Number(/Pages:\s+(\d+)/.exec(info)[1]), sheets);
    assert.match(info, /Page size:\s+84[12]\.\d+ x 59[45]\.\d+ pts \(A4\)/);
    const text = execFileSync('pdftotext', ['-layout', '-f', '1', '-l', '1', join(dir, 'r.pdf'), '-']).toString();
    assert.match(text, /事業名 : 南原地区用水管路/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await page.close();
});

test('a printed line wider than the sheet is narrowed to fit, every character on it', async () => {
  // The sample with a project name that makes its heading line wider than 132 columns.
  const name = '南原地区用水管路'.repeat(6);
  const sample = readFileSync(`${repo}/examples/RAV.DAT`);  // UTF-8
  const old = Buffer.from('\n南原地区用水管路'), at = sample.indexOf(old);
  assert.ok(at > 0);
  const dir = mkdtempSync(join(tmpdir(), 'zef-wide-'));
  const page = await openPage(session.browser, errors);
  try {
    const file = join(dir, 'WIDE.DAT');
    writeFileSync(file, Buffer.concat([sample.subarray(0, at), Buffer.from(`\n${name}`), sample.subarray(at + old.length)]));
    await (await page.$('#file-input')).uploadFile(file);
    await page.waitForFunction(() => !document.querySelector('#emenu_start').disabled);
    await runAnsweringYes(page);
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    await page.emulateMediaType('print');
    const lines = await page.$$eval('#print-area .sheet', (sheets) => sheets.flatMap((s) => {
      const right = s.getBoundingClientRect().right;
      return [...s.querySelectorAll('.rline')].map((l) => ({ text: l.textContent, narrowed: l.classList.contains('narrowed'),
        over: l.getBoundingClientRect().right - right }));
    }));
    const wide = lines.filter((l) => l.text.includes(name));
    assert.ok(wide.length > 0 && wide.every((l) => l.narrowed), 'the heading line is narrowed');
    for (const l of lines) assert.ok(l.over <= 0.5, `${l.text}: ${l.over} px beyond the sheet`);
    assert.ok(lines.some((l) => !l.narrowed), 'other lines stay as they are');
    writeFileSync(join(dir, 'r.pdf'), await page.pdf({ preferCSSPageSize: true }));
    const text = execFileSync('pdftotext', ['-layout', '-f', '1', '-l', '1', join(dir, 'r.pdf'), '-']).toString();
    assert.ok(text.replace(/\s/g, '').includes(name), text.slice(0, 400));
  } finally {
    await page.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
