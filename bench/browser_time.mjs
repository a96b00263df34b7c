// Converts a document in headless Chromium through the built page (preset web) and prints the
// seconds each conversion took, one line each: from pressing Convert to the film being whole, as
// the page measures it.
//   node bench/browser_time.mjs DOCUMENT FRAME_HEIGHT LEADING FPS [REPETITIONS]
// Pin it as the console program is pinned (taskset -c 0 node ...): Chromium inherits the affinity.
import {chooseDocument, launchBrowser, openPage, serveSite, typeAnswers} from '../tests/web/browser.mjs';

const [document, frameHeight, leading, framesPerSecond, repetitions = '1'] = process.argv.slice(2);
if (!framesPerSecond) {
  console.error('usage: node bench/browser_time.mjs DOCUMENT FRAME_HEIGHT LEADING FPS [REPETITIONS]');
  process.exit(2);
}

const site = await serveSite();
const browser = await launchBrowser();
try {
  const {page} = await openPage(browser, site.url);
  await chooseDocument(page, document);
  await page.waitForFunction(() => document.querySelector('#document-facts').textContent !== '' ||
                                   document.querySelector('[role="status"]').textContent !== '');
  await typeAnswers(page, [frameHeight, leading, framesPerSecond]);
  await page.waitForFunction(() => document.querySelector('#strip-facts').textContent !== '' ||
                                   document.querySelector('[role="status"]').textContent !== '');
  for (let k = 0; k < Number(repetitions); ++k) {
    const seconds = await page.evaluate(() => new Promise((resolve) => {
      const progress = document.querySelector('#progress');
      const start = performance.now();
      const watch = new MutationObserver(() => {
        if (!progress.hidden) return;
        watch.disconnect();
        resolve((performance.now() - start) / 1000);
      });
      watch.observe(progress, {attributes: true, attributeFilter: ['hidden']});
      document.querySelector('#convert').click();
    }));
    const failure = await page.$eval('[role="status"]', (status) => status.textContent);
    if (failure) throw new Error(failure);
    console.log(seconds.toFixed(3));
  }
} finally {
  await browser.close();
  await site.close();
}
