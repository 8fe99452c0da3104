// The native terminal program as the reference of the page's runs.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

export const repo = resolve(import.meta.dirname, '..', '..');
export const zefBinary = process.env.ZEF || join(repo, 'build', 'zef');

/** Times of day vary from run to run (the same rule as the golden tests). */
export const maskTimes = (text) => text.replace(/[0-9]{1,2}:[0-9]{2}:[0-9]{2}/g, '0:00:00');

/** Runs zef on a copy of the data file in a folder of its own, named as the page names it;
 *  `input` is its standard input (or answers every question with --yes when null). */
export function runNative(dataFile, input = null) {
  if (!existsSync(zefBinary)) throw new Error(`${zefBinary} not found: build first (sh scripts/build.sh)`);
  const dir = mkdtempSync(join(tmpdir(), 'zef-native-'));
  try {
    const name = basename(dataFile);
    copyFileSync(dataFile, join(dir, name));
    // A report meant for the printer goes to a PDF file: the page has the browser's printer.
    const args = [...(input === null ? ['--yes'] : []), '--output', '出力結果.txt', '--pdf', 'printed.pdf', name];
    const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen' };
    const run = spawnSync(zefBinary, args, { cwd: dir, input: input ?? '', env, maxBuffer: 1 << 28 });
    // A run that stops keeps what it wrote beside the report.
    const reportPath = join(dir, run.status === 0 ? '出力結果.txt' : '出力結果（中断）.txt');
    return {
      status: run.status,
      transcript: run.stdout.toString('utf8'),
      report: existsSync(reportPath) ? readFileSync(reportPath) : Buffer.alloc(0),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Every data file of the tests and the sample project. */
export function dataFiles() {
  const out = execFileSync('find', ['tests/data', 'examples', '-type', 'f', '(', '-name', '*.dat', '-o', '-name', '*.DAT', ')'],
    { cwd: repo }).toString().trim().split('\n').sort();
  return out.map((f) => join(repo, f));
}
