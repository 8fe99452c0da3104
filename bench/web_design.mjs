// Times the page's zef.design and the native zef --design on one data file, alternated
// (bench/web-design.sh).
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openBrowser, openPage } from '../web/tests/browser.mjs';
import { zefBinary } from '../web/tests/native.mjs';

const [file, roundsText = '7', evaluationsText = '20000'] = process.argv.slice(2);
const rounds = Number(roundsText), evaluations = Number(evaluationsText);
const minHead = 22.223;
const bytes = Array.from(readFileSync(file));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const dir = mkdtempSync(join(tmpdir(), 'zef-design-bench-'));
copyFileSync(file, join(dir, 'RAV.DAT'));

const { browser, close } = await openBrowser();
try {
  const page = await openPage(browser);
  const pageDesign = () => page.evaluate(async (data, options) => {
    const t0 = performance.now();
    const r = await window.zef.design(new Uint8Array(data), options);
    return { ms: performance.now() - t0, status: r.status, cause: r.cause, cost: r.bestCost, evaluations: r.evaluations };
  }, bytes, { name: 'RAV.DAT', minHead, evaluations, seed: 1 });
  const native = [], web = [];
  let cost = 0, done = 0;
  for (let k = 0; k < rounds; ++k) {
    const t0 = process.hrtime.bigint();
    const run = spawnSync(zefBinary, ['--design', 'RAV.DAT', '--min-head', String(minHead), '--threads', '1',
      '--seed', '1', '--evaluations', String(evaluations)], { cwd: dir });
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (run.status !== 0) throw new Error(`native zef: ${run.stderr}`);
    const r = await pageDesign();
    if (r.status !== 0) throw new Error(`page: ${r.cause}`);
    web.push(r.ms);
    [cost, done] = [r.cost, r.evaluations];
  }
  const ratios = native.map((n, k) => web[k] / n);
  const rate = (ms) => Math.round(done / (ms / 1000)).toLocaleString('en-US');
  console.log(`${file}, minimum head ${minHead} m, ${done} evaluations, ${rounds} alternated rounds (cost ${cost})`);
  console.log(`native zef --design (whole process, one thread): median ${median(native).toFixed(0)} ms, ${rate(median(native))} evaluations/s`);
  console.log(`page zef.design (worker started each time): median ${median(web).toFixed(0)} ms, ${rate(median(web))} evaluations/s`);
  console.log(`page / native: median of the rounds' ratios ${median(ratios).toFixed(2)}`);
} finally {
  await close();
  rmSync(dir, { recursive: true, force: true });
}
