// Edits are not lost: with unsaved edits, a reload is held by the browser's prompt and
// ファイルを開く asks first; 保存 leaves nothing unsaved; positions dragged in the schematic come
// back when the same file is opened again. ファイルを開く works from the keyboard.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { openBrowser, openPage, sharedPage } from './browser.mjs';
import { repo } from './native.mjs';

const shared = sharedPage();
const sample = Array.from(readFileSync(`${repo}/examples/RAV.DAT`));
const fileLabel = (page) => page.$eval('#wb-file', (e) => e.textContent);

/** Waits for the next dialog of the page (confirm, beforeunload) and answers it. */
function nextDialog(page, accept) {
  return new Promise((resolve) => page.once('dialog', async (d) => {
    const type = d.type();
    await (accept ? d.accept() : d.dismiss());
    resolve(type);
  }));
}

test('unsaved edits: ファイルを開く asks, a reload is held, 保存 leaves nothing unsaved', async () => {
  const page = shared.page;
  await page.click('#open-sample');
  await page.waitForSelector('#editor input.cell[data-key="19/2/8"]');
  assert.doesNotMatch(await fileLabel(page), /変更あり/);
  // A diameter typed into its cell, as a user does.
  await page.click('#editor input.cell[data-key="19/2/8"]', { count: 3 });
  await page.keyboard.type('245');
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => document.querySelector('#wb-file').textContent.includes('変更あり'));

  // ファイルを開く asks; kept, the file stays open with its edit.
  const asked = nextDialog(page, false);
  await page.click('#fmenu_open');
  assert.equal(await asked, 'confirm');
  assert.match(await fileLabel(page), /変更あり/);

  // A reload asks too; kept, the page and its edit stay.
  const held = nextDialog(page, false);
  await page.evaluate(() => { window.stillHere = true; });
  await page.reload({ timeout: 3000 }).catch(() => null);
  assert.equal(await held, 'beforeunload');
  assert.equal(await page.evaluate(() => window.stillHere), true);
  assert.match(await fileLabel(page), /変更あり/);

  // Saved (a download here): nothing unsaved, and a reload goes through without asking.
  const dir = mkdtempSync(join(tmpdir(), 'zef-saved-'));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await page.click('#wb-save');
    await page.waitForFunction(() => !document.querySelector('#wb-file').textContent.includes('変更あり'));
    let prompted = false;
    const onDialog = async (d) => {
      prompted = true;
      await d.accept();
    };
    page.on('dialog', onDialog);
    await page.reload();
    page.off('dialog', onDialog);
    assert.equal(prompted, false);
    assert.equal(await page.evaluate(() => window.stillHere), undefined);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('ファイルを開く with the keyboard: Tab to it, Enter, a file chosen and opened', async () => {
  const session = await openBrowser();
  const page = await openPage(session.browser, shared.errors);
  // The browser's file chooser of a file input, as in browsers without a file-system picker
  // (the picker's own dialog is out of a headless browser's reach).
  await page.evaluate(() => { delete window.showOpenFilePicker; window.showOpenFilePicker = undefined; });
  // From the button after it back to ファイルを開く.
  await page.focus('#open-sample');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fmenu_open');
  const waiting = page.waitForFileChooser({ timeout: 5000 });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  await page.keyboard.press('Enter');
  const chooser = await waiting;
  await chooser.accept([`${repo}/tests/data/golden/tree_devices.dat`]);
  await page.waitForFunction(() => document.querySelector('#Label1').textContent.includes('tree_devices.dat'));
  await page.waitForSelector('#editor input.cell');
  await session.close();
});

test('positions dragged in the schematic come back when the same file is opened again', async () => {
  const open = async (page, bytes) => {
    await page.evaluate(async (data) => { await window.zef.open(new Uint8Array(data), 'RAV.DAT'); }, bytes);
    await page.waitForFunction(() => document.querySelectorAll('#schematic-svg .node').length === 20);
  };
  const nodeAt = (page, name) => page.$$eval('#schematic-svg .node', (nodes, n) => {
    const g = nodes.find((e) => e.querySelector('text').textContent === n);
    const r = g.querySelector('circle').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2, at: g.getAttribute('transform') };
  }, name);
  // Positions as the layout keeps them (to a tenth).
  const near = (a, b) => {
    const [x1, y1] = a.at.match(/-?[\d.]+/g).map(Number), [x2, y2] = b.at.match(/-?[\d.]+/g).map(Number);
    return Math.abs(x1 - x2) <= 0.05 && Math.abs(y1 - y2) <= 0.05;
  };
  const page = await openPage(shared.session.browser, shared.errors);
  await open(page, sample);
  const before = await nodeAt(page, '19');
  await page.mouse.move(before.x, before.y);
  await page.mouse.down();
  await page.mouse.move(before.x + 30, before.y + 25, { steps: 5 });
  await page.mouse.up();
  const moved = await nodeAt(page, '19');
  assert.notEqual(moved.at, before.at);
  await page.close();

  // Another page on the same file: the node where it was dragged to.
  const again = await openPage(shared.session.browser, shared.errors);
  await open(again, sample);
  const restored = await nodeAt(again, '19');
  assert.ok(near(restored, moved), `${restored.at} after ${moved.at}`);
  // A file of other contents under the same name has positions of its own.
  const other = sample.slice();
  other.push(0x0d, 0x0a);
  await open(again, other);
  assert.equal((await nodeAt(again, '19')).at, before.at);
  // Back to the automatic layout: forgotten for the file.
  await open(again, sample);
  await again.click('#layout-reset');
  await open(again, sample);
  assert.equal((await nodeAt(again, '19')).at, before.at);
  await again.close();
});
