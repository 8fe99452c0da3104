// The page's pure TypeScript modules compiled by tsc into a temporary folder (CommonJS, so that
// their imports resolve without file extensions; not type-checked here, the page's build does
// that), for tests under node without a browser or the WebAssembly module.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after } from 'node:test';

const web = resolve(import.meta.dirname, '..', '..');

/** The modules named (file names in src/, without .ts), compiled; removed after the tests. */
export function compiled(...names) {
  const out = mkdtempSync(join(tmpdir(), 'zef-ts-'));
  after(() => rmSync(out, { recursive: true, force: true }));
  execFileSync(join(web, 'node_modules', '.bin', 'tsc'), [
    '--outDir', out, '--module', 'commonjs', '--moduleResolution', 'node10', '--target', 'es2022', '--strict',
    '--skipLibCheck', '--noCheck', '--lib', 'es2022,dom', '--types', 'node', ...names.map((n) => join(web, 'src', `${n}.ts`)),
  ], { stdio: 'inherit' });
  writeFileSync(join(out, 'package.json'), '{"type": "commonjs"}');
  const require = createRequire(join(out, 'index.js'));
  return Object.fromEntries(names.map((n) => [n, require(`./${n}.js`)]));
}
