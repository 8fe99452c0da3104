// Times the page's zef.run and the native zef on one data file, alternated (bench/web-speed.sh).
// Other builds of zef.html given after ROUNDS are timed in the same rounds, each against the
// native process of its round.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename, dirname } from 'node:path';
import { openBrowser, openPage, pageFile } from '../web/tests/browser.mjs';
import { zefBinary } from '../web/tests/native.mjs';

const [file, roundsText = '15', ...others] = process.argv.slice(2);
const rounds = Number(roundsText);
const bytes = Array.from(readFileSync(file));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const builds = [pageFile, ...others];

const { browser, close } = await openBrowser();
try {
  const pages = [];
  for (const html of builds) pages.push(await openPage(browser, [], html));
  const pageRun = (page) => page.evaluate(async (data) => {
    const input = new Uint8Array(data);
    const t0 = performance.now();
    const r = await window.zef.run(input, { answers: 'yes', name: 'capacity.dat' });
    return { ms: performance.now() - t0, status: r.status, size: r.report.length };
  }, bytes);
  const firsts = [];
  for (const page of pages) firsts.push(await pageRun(page));
  const native = [], web = builds.map(() => []);
  for (let k = 0; k < rounds; ++k) {
    const t0 = process.hrtime.bigint();
    const run = spawnSync(zefBinary, ['--yes', '--output', '/dev/null', basename(file)], { cwd: dirname(file) });
    native.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (run.status !== 0) throw new Error(`native zef: exit status ${run.status}`);
    for (const [b, page] of pages.entries()) {
      const r = await pageRun(page);
      if (r.status !== 0) throw new Error(`page ${builds[b]}: exit status ${r.status}`);
      web[b].push(r.ms);
    }
  }
  console.log(`capacity project, ${rounds} alternated rounds (report ${firsts[0].size} bytes)`);
  console.log(`native zef (whole process): median ${median(native).toFixed(1)} ms, fastest ${Math.min(...native).toFixed(1)} ms`);
  for (const [b, html] of builds.entries()) {
    const ratios = native.map((n, k) => web[b][k] / n);
    const indent = builds.length > 1 ? '  ' : '';
    if (builds.length > 1) console.log(html);
    console.log(`${indent}first page run (module start included): ${firsts[b].ms.toFixed(0)} ms`);
    console.log(`${indent}page zef.run: median ${median(web[b]).toFixed(1)} ms, fastest ${Math.min(...web[b]).toFixed(1)} ms`);
    console.log(`${indent}page / native: median of the rounds' ratios ${median(ratios).toFixed(2)}`);
  }
} finally {
  await close();
}
