// zef.run in the page against the native program: for every data file of the tests (the
// golden projects, the broken files with their causes, the fuzzing finds) and the sample,
// the same exit status, the same transcript (times of day masked) and the same report bytes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, relative } from 'node:path';
import { test } from 'node:test';
import { runInPage, sharedPage } from './browser.mjs';
import { dataFiles, maskTimes, repo, runNative, zefBinary } from './native.mjs';

const shared = sharedPage();

for (const file of dataFiles()) {
  test(`${relative(repo, file)} gives the native transcript and report`, async () => {
    const native = runNative(file);
    const web = await runInPage(shared.page, readFileSync(file), { answers: 'yes', name: basename(file) });
    assert.equal(web.status, native.status, 'exit status');
    assert.equal(maskTimes(web.transcript), maskTimes(native.transcript), 'transcript');
    assert.ok(Buffer.from(web.report).equals(native.report),
      `report: ${web.report.length} bytes in the page, ${native.report.length} native`);
  });
}

// The answers as the terminal reads them: the run declined at question k by a short list is
// the run answered いいえ there, and the list answers in order.
test('answers from a list: いいえ at a question, and a list that runs out', async () => {
  const file = `${repo}/examples/RAV.DAT`;
  const bytes = readFileSync(file);
  const cases = [
    { answers: [], input: '' },
    { answers: [true], input: 'y\n' },
    { answers: [true, false], input: 'y\nn\n' },
    { answers: [true, true, true, false], input: 'y\ny\ny\nn\n' },
  ];
  for (const { answers, input } of cases) {
    const native = runNative(file, input);
    const web = await runInPage(shared.page, bytes, { answers });
    assert.equal(web.status, 3, `declined with ${input.trim().replace(/\n/g, ',')}`);
    assert.equal(web.status, native.status);
    assert.equal(maskTimes(web.transcript), maskTimes(native.transcript));
    assert.ok(Buffer.from(web.report).equals(native.report));
    assert.equal(web.questions, answers.length + (answers.at(-1) === false ? 0 : 1));
    assert.equal(web.unanswered, answers.at(-1) !== false, 'the last question had no answer');
  }
});

test('the report in UTF-8 as zef --report-encoding utf-8 writes it', async () => {
  const file = `${repo}/tests/data/golden/tree_devices.dat`;
  const web = await runInPage(shared.page, readFileSync(file), { answers: 'yes', encoding: 'utf-8' });
  const cp932 = await runInPage(shared.page, readFileSync(file), { answers: 'yes' });
  assert.equal(Buffer.from(web.report).toString('utf8'), cp932.reportText);
  assert.ok(web.report.length !== cp932.report.length, 'the encodings differ in length');
});

// The tables of every period, each made when it is asked for, are the files of zef --csv, and
// every period has the profiles of its loops. A run let go of no longer gives its periods, and
// says why.
test('the tables of every period as zef --csv writes them', async () => {
  const file = `${repo}/tests/data/golden/loops_design.dat`;
  const dir = mkdtempSync(join(tmpdir(), 'zef-csv-'));
  try {
    const native = spawnSync(zefBinary, ['--yes', '--output', join(dir, 'report.txt'), '--csv', dir, file]);
    assert.equal(native.status, 0);
    const periods = await shared.page.evaluate(async (data) => {
      const r = await window.zef.run(new Uint8Array(data), { answers: 'yes' });
      const loaded = await Promise.all(r.periods.map((p) => p.load()));
      // The same results a second time, without asking the module again.
      if (r.periods[0].loaded !== loaded[0] || (await r.periods[0].load()) !== loaded[0]) throw new Error('loaded anew');
      return loaded.map((p) => ({ period: p.period, nodes: p.nodesCsv, pipes: p.pipesCsv, loops: p.profiles.length }));
    }, Array.from(readFileSync(file)));
    assert.ok(periods.length > 1, 'periods');
    for (const p of periods) {
      for (const kind of ['nodes', 'pipes'])
        assert.equal('\ufeff' + p[kind], readFileSync(join(dir, `period${p.period}-${kind}.csv`), 'utf8'), `period ${p.period} ${kind}`);
      assert.ok(p.loops > 0, `profiles of period ${p.period}`);
    }
    const released = await shared.page.evaluate(async (data) => {
      const r = await window.zef.run(new Uint8Array(data), { answers: 'yes' });
      r.release();
      return r.periods[0].load().then(() => 'loaded', (e) => e.message);
    }, Array.from(readFileSync(file)));
    assert.match(released, /^この計算の結果は後の計算のために破棄しました/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
