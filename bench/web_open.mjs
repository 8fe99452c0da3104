// Times the visible page on one data file (bench/web-open.sh): opening it until the editor
// shows its cells and until the schematic has drawn its nodes (the frame that shows them drawn), and 計算開始 with はい to every
// question until the end message, against zef.run alone; the report view's element count after
// the run. Median of ROUNDS rounds, each in a fresh tab, the file opened SETTLE ms (3000 unless
// the environment says otherwise) after the page has loaded, as a user takes a moment to choose
// it. With more page files after ROUNDS (other builds of zef.html), each round opens every one
// of them in turn, so that builds are compared on the same machine at the same time.
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { openBrowser, openPage, pageFile } from '../web/tests/browser.mjs';

const [file, roundsText = '5', ...others] = process.argv.slice(2);
const rounds = Number(roundsText);
const pageFiles = others.length ? others : [pageFile];
const settle = Number(process.env.SETTLE ?? 3000);
const bytes = Array.from(readFileSync(file));
const name = basename(file);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ends = ['水理計算を終了します。', 'エラーが起こったため水理計算を終了します。', '処理を中止しました。'];

async function round(browser, html) {
  const page = await openPage(browser, [], html);
  await page.setViewport({ width: 1366, height: 768 });
  // The module started before the timing, as a first check would start it.
  await page.evaluate(async () => { await window.zef.check(new Uint8Array(0)); });
  await new Promise((resolve) => setTimeout(resolve, settle));
  const open = await page.evaluate(async (data, n) => {
    const t0 = performance.now();
    // Until the frame that shows it has been drawn: polled before each frame, resolved after it.
    const when = (test) => new Promise((resolve) => {
      const poll = () => (test() ? setTimeout(() => resolve(performance.now() - t0)) : requestAnimationFrame(poll));
      requestAnimationFrame(poll);
    });
    void window.zef.open(new Uint8Array(data), n);
    const editor = await when(() => document.querySelector('#editor input.cell'));
    const schematic = await when(() => document.querySelector('#schematic-svg .node'));
    return { editor, schematic };
  }, bytes, name);
  // 計算開始, the first question answered はい for the rest of the run, until the end message
  // (the dialog of what the results check found answered on the way). The dialogs are answered
  // in the page as soon as they open, so that the time is the page's, not the automation's.
  const run = await page.evaluate((ends) => new Promise((resolve) => {
    const dialog = document.getElementById('msgboxw');
    const t0 = performance.now();
    new MutationObserver((changes, observer) => {
      if (!dialog.open || !changes.some((c) => c.attributeName === 'open')) return;
      const text = document.getElementById('msg-label').textContent;
      if (ends.includes(text)) {
        observer.disconnect();
        resolve(performance.now() - t0);
      } else if (document.getElementById('msg-all-row').style.display !== 'none') {
        document.getElementById('msg-all').checked = true;
      }
      document.getElementById('Button1').click();
    }).observe(dialog, { attributes: true });
    document.getElementById('emenu_start').click();
  }), ends);
  await page.evaluate(() => window.zef.idle());
  const elements = await page.$eval('#report-view', (v) => v.getElementsByTagName('*').length);
  const zefRun = await page.evaluate(async (data, n) => {
    const t = performance.now();
    await window.zef.run(new Uint8Array(data), { answers: 'yes', name: n });
    return performance.now() - t;
  }, bytes, name);
  await page.close();
  return { editor: open.editor, schematic: open.schematic, run, zefRun, elements };
}

const { browser, close } = await openBrowser();
try {
  const times = pageFiles.map(() => ({ editor: [], schematic: [], run: [], zefRun: [], elements: [] }));
  for (let k = 0; k < rounds; ++k)
    for (const [j, html] of pageFiles.entries())
      for (const [key, value] of Object.entries(await round(browser, html))) times[j][key].push(value);
  console.log(`${name}, ${rounds} rounds (medians), opened ${settle} ms after the page loaded`);
  for (const [j, t] of times.entries()) {
    if (pageFiles.length > 1) console.log(`-- ${pageFiles[j]}`);
    console.log(`open: editor ${median(t.editor).toFixed(0)} ms, schematic ${median(t.schematic).toFixed(0)} ms`);
    console.log(`計算開始 to the end message (はい to every question): ${median(t.run).toFixed(0)} ms; zef.run alone ${
      median(t.zefRun).toFixed(0)} ms (ratio of the medians ${(median(t.run) / median(t.zefRun)).toFixed(1)})`);
    console.log(`report view after the run: ${median(t.elements)} elements`);
  }
} finally {
  await close();
}
