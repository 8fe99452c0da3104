// The built zef.html opened from disk in the system's browsers: headless Chromium
// (/usr/bin/chromium, or $CHROMIUM), and Firefox (/usr/bin/firefox-esr, or $FIREFOX) over
// WebDriver BiDi; no browser download, no network.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

export const pageFile = resolve(import.meta.dirname, '..', 'dist', 'zef.html');

/** The switches Chromium is started with, and only these (not puppeteer's defaults): headless,
 *  no sandbox and no GPU (a container without either), a fresh profile, nothing on the network.
 *  None of them touches how files, origins or web security are treated: the page meets the
 *  browser as a double-click on the file does. */
export function chromiumSwitches(profile) {
  return [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', `--user-data-dir=${profile}`,
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--hide-scrollbars', '--mute-audio',
    'about:blank',
  ];
}

export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'zef-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    ignoreDefaultArgs: true,
    args: chromiumSwitches(profile),
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

/** Headless Firefox in a fresh profile (puppeteer's, which keeps it off the network), with a
 *  browsing context whose downloads go to the folder `downloads`, for openPage. Puppeteer's
 *  profile lets local files reach each other; that is set back to Firefox's own default. */
export const firefoxPreferences = { 'security.fileuri.strict_origin_policy': true };

export async function openFirefox(downloads) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: firefoxPreferences,
  });
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  return { browser, context, close: () => browser.close() };
}

/** The bytes of the file `name` the page downloaded into `dir`, once the browser has written
 *  all of it (the browsers write a partial file beside it first). */
export async function downloaded(dir, name, timeout = 10000) {
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const files = readdirSync(dir);
    if (files.includes(name) && !files.some((f) => /\.(part|crdownload)$/.test(f))) return readFileSync(join(dir, name));
  }
  throw new Error(`${name} was not downloaded; ${dir} has: ${readdirSync(dir).join(', ') || 'nothing'}`);
}

/** A new tab on zef.html (or another build of it, `file`) from disk, failing on any error of
 *  the page or request for the network; `browser` is a browser or one of its browsing contexts. */
export async function openPage(browser, errors = [], file = pageFile) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('request', (r) => { if (!/^(file|data|blob):/.test(r.url())) errors.push(`network request: ${r.url()}`); });
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => window.zef !== undefined);
  return page;
}

/** zef.run in the page on the given bytes; the report comes back as an array of bytes. */
export async function runInPage(page, bytes, options = {}) {
  return page.evaluate(async (data, opts) => {
    const r = await window.zef.run(new Uint8Array(data), opts);
    return { ...r, report: Array.from(r.report) };
  }, Array.from(bytes), options);
}

/** For a file of tests: a browser with one tab on zef.html, opened before the tests and closed
 *  after them, when any error the page reported fails the file. With `discardEdits`, the tab
 *  answers the page's question whether to let unsaved edits go with yes. */
export function sharedPage({ discardEdits = false } = {}) {
  const shared = { session: null, page: null, errors: [] };
  before(async () => {
    shared.session = await openBrowser();
    shared.page = await openPage(shared.session.browser, shared.errors);
    if (discardEdits) shared.page.on('dialog', (d) => d.accept());
  });
  after(async () => {
    await shared.session?.close();
    assert.deepEqual(shared.errors, [], 'the page reported errors');
  });
  return shared;
}

/** 計算開始 in the visible page on the file it has open, はい to every question (the first
 *  dialog's box for the rest of the run), the results check's dialog if any and the end message answered; resolves when the run
 *  has ended. */
export async function runAnsweringYes(page) {
  const shown = Number(await page.$eval('#msgboxw', (d) => d.dataset.shown ?? 0));
  await page.click('#emenu_start');
  await page.waitForSelector(`#msgboxw[open][data-shown="${shown + 1}"]`);
  await page.click('#msg-all');
  await page.click('#Button1');
  // What the check of the results found, if anything, then the end message, each answered.
  const ends = ['水理計算を終了します。', 'エラーが起こったため水理計算を終了します。', '処理を中止しました。'];
  for (let n = shown + 2; ; n++) {
    await page.waitForSelector(`#msgboxw[open][data-shown="${n}"]`);
    const text = await page.$eval('#msg-label', (e) => e.textContent);
    await page.click('#Button1');
    if (ends.includes(text)) break;
  }
  await page.evaluate(() => window.zef.idle());
}
