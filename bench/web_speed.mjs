// Times the page's zef.run and the native zef on one data file, alternated (bench/web-speed.sh).
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename, dirname } from 'node:path';
import { openBrowser, openPage } from '../web/tests/browser.mjs';
import { zefBinary } from '../web/tests/native.mjs';

const [file, roundsText = '15'] = process.argv.slice(2);
const rounds = Number(roundsText);
const bytes = Array.from(readFileSync(file));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const { browser, close } = await openBrowser();
try {
  const page = await openPage(browser);
  const pageRun = () => page.evaluate(async (data) => {
    const input = new Uint8Array(data);
    const t0 = performance.now();
    const r = await window.zef.run(input, { answers: 'yes', name: 'capacity.dat' });
    return { ms: performance.now() - t0, status: r.status, size: r.report.length };
  }, bytes);
  const first = await pageRun();
  const native = [], web = [];
  for (let k = 0; k < rounds; ++k) {
    const t0 = process.hrtime.bigint();
    const run = spawnSync(zefBinary, ['--yes', '--output', '/dev/null', basename(file)], { cwd: dirname(file) });
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (run.status !== 0) throw new Error(`native zef: exit status ${run.status}`);
    const r = await pageRun();
    if (r.status !== 0) throw new Error(`page: exit status ${r.status}`);
    web.push(r.ms);
  }
  const ratios = native.map((n, k) => web[k] / n);
  console.log(`capacity project, ${rounds} alternated rounds (report ${first.size} bytes)`);
  console.log(`first page run (module start included): ${first.ms.toFixed(0)} ms`);
  console.log(`native zef (whole process): median ${median(native).toFixed(1)} ms, fastest ${Math.min(...native).toFixed(1)} ms`);
  console.log(`page zef.run: median ${median(web).toFixed(1)} ms, fastest ${Math.min(...web).toFixed(1)} ms`);
  console.log(`page / native: median of the rounds' ratios ${median(ratios).toFixed(2)}`);
} finally {
  await close();
}
