// Takes the README's picture of the page playing the sample: node tests/web/screenshot.mjs OUT.png
// [dark] [width]. The site is that of preset web.
import path from 'node:path';
import {chooseDocument, launchBrowser, openPage, serveSite, sourceDir, typeAnswers} from './browser.mjs';

const [output = path.join(sourceDir, 'doc/browser.png'), scheme = 'light', width = '1100'] = process.argv.slice(2);
const site = await serveSite();
const browser = await launchBrowser();
try {
  const {page} = await openPage(browser, site.url);
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
  await page.setViewport({width: Number(width), height: 700});
  await chooseDocument(page, path.join(sourceDir, 'samples/walk.psd'));
  await page.waitForFunction(() => document.querySelector('#document-facts').textContent !== '');
  await typeAnswers(page, ['24', '2', '8']);
  await page.waitForFunction(() => document.querySelector('#strip-facts').textContent !== '');
  await page.click('#convert');
  await page.waitForSelector('#frame[data-frame="3"]');
  await page.evaluate(() => document.activeElement.blur());
  await page.screenshot({path: output, fullPage: true});
} finally {
  await browser.close();
  await site.close();
}
