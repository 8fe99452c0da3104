// The picture of the README: the page after a run of the sample project (scripts/web-screenshot.sh).
import { openBrowser, openPage } from './browser.mjs';

const [output] = process.argv.slice(2);
const { browser, close } = await openBrowser();
try {
  const page = await openPage(browser);
  await page.setViewport({ width: 1280, height: 1000 });
  await page.click('#open-sample');
  await page.click('#emenu_start');
  await page.waitForSelector('#msgboxw[open][data-shown="1"]');
  await page.click('#msg-all');
  await page.click('#Button1');
  // The end message, answered.
  await page.waitForSelector('#msgboxw[open][data-shown="2"]');
  await page.click('#Button1');
  await page.evaluate(() => window.zef.idle());
  await page.screenshot({ path: output });
} finally {
  await close();
}
