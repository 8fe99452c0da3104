// The pictures of the README's workbench (scripts/web-screenshot.sh): the sample in the editor
// beside its schematic, with a cell selected; and the schematic after a run of the sample, with
// a minimum head set and the pointer on a node.
import { openBrowser, openPage, runAnsweringYes } from './browser.mjs';

const [editorPicture, runPicture] = process.argv.slice(2);
const { browser, close } = await openBrowser();
try {
  const page = await openPage(browser);
  await page.setViewport({ width: 1400, height: 900 });
  await page.click('#open-sample');
  await page.waitForSelector('#editor input.cell[data-key="19/7/1"]');
  await page.waitForFunction(() => document.querySelectorAll('#schematic-svg .node').length > 0);
  await page.click('#editor input.cell[data-key="19/7/6"]');
  await page.select('#section-jump', '19');
  await page.screenshot({ path: editorPicture });

  await runAnsweringYes(page);
  await page.click('#tabs button[data-tab="workbench-pane"]');
  await page.type('#minimum-head', '25');
  const node = await page.$eval('#schematic-svg .node[data-row="16"] circle', (c) => {
    const b = c.getBoundingClientRect();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  });
  await page.mouse.move(node.x, node.y);
  const frame = await page.$('.schematic-column');
  await frame.screenshot({ path: runPicture });
} finally {
  await close();
}
