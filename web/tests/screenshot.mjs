// The picture of the README: the page after a run of the sample project (scripts/web-screenshot.sh).
import { openBrowser, openPage, runAnsweringYes } from './browser.mjs';

const [output] = process.argv.slice(2);
const { browser, close } = await openBrowser();
try {
  const page = await openPage(browser);
  await page.setViewport({ width: 1280, height: 1000 });
  await page.click('#open-sample');
  await runAnsweringYes(page);
  await page.screenshot({ path: output });
} finally {
  await close();
}
