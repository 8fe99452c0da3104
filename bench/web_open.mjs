// Times the visible page on one data file (bench/web-open.sh): opening it until the editor
// shows its cells and until the schematic has drawn its nodes, and 計算開始 with はい to every
// question until the end message, against zef.run alone; the report view's element count after
// the run. Median of ROUNDS rounds, each in a fresh tab.
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { openBrowser, openPage } from '../web/tests/browser.mjs';

const [file, roundsText = '5'] = process.argv.slice(2);
const rounds = Number(roundsText);
const bytes = Array.from(readFileSync(file));
const name = basename(file);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const { browser, close } = await openBrowser();
try {
  const times = { editor: [], schematic: [], run: [], zefRun: [], elements: [] };
  for (let k = 0; k < rounds; ++k) {
    const page = await openPage(browser);
    await page.setViewport({ width: 1366, height: 768 });
    // The module started before the timing, as a first check would start it.
    await page.evaluate(async () => { await window.zef.check(new Uint8Array(0)); });
    const open = await page.evaluate(async (data, n) => {
      const t0 = performance.now();
      const when = (test) => new Promise((resolve) => {
        const poll = () => (test() ? resolve(performance.now() - t0) : requestAnimationFrame(poll));
        poll();
      });
      void window.zef.open(new Uint8Array(data), n);
      const editor = await when(() => document.querySelector('#editor input.cell'));
      const schematic = await when(() => document.querySelector('#schematic-svg .node'));
      return { editor, schematic };
    }, bytes, name);
    times.editor.push(open.editor);
    times.schematic.push(open.schematic);
    const shown = Number(await page.$eval('#msgboxw', (d) => d.dataset.shown ?? 0));
    const t0 = Date.now();
    await page.click('#emenu_start');
    await page.waitForSelector(`#msgboxw[open][data-shown="${shown + 1}"]`);
    await page.click('#msg-all');
    await page.click('#Button1');
    await page.waitForSelector(`#msgboxw[open][data-shown="${shown + 2}"]`);
    times.run.push(Date.now() - t0);
    await page.click('#Button1');
    await page.evaluate(() => window.zef.idle());
    times.elements.push(await page.$eval('#report-view', (v) => v.getElementsByTagName('*').length));
    times.zefRun.push(await page.evaluate(async (data, n) => {
      const t = performance.now();
      await window.zef.run(new Uint8Array(data), { answers: 'yes', name: n });
      return performance.now() - t;
    }, bytes, name));
    await page.close();
  }
  console.log(`${name}, ${rounds} rounds (medians)`);
  console.log(`open: editor ${median(times.editor).toFixed(0)} ms, schematic ${median(times.schematic).toFixed(0)} ms`);
  console.log(`計算開始 to the end message (はい to every question): ${median(times.run).toFixed(0)} ms; zef.run alone ${median(times.zefRun).toFixed(0)} ms`);
  console.log(`report view after the run: ${median(times.elements)} elements`);
} finally {
  await close();
}
