// The browser tests as one CTest test: they skip (status 77) with the reason where Chromium, the
// built site, the console program or the test's npm packages are missing.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
if (!fs.existsSync(path.join(here, '../../node_modules/puppeteer-core'))) {
  console.log('SKIP: puppeteer-core is not installed: run npm ci at the top of the tree');
  process.exit(77);
}
const {missingPrerequisite} = await import('./browser.mjs');
const missing = missingPrerequisite();
if (missing) {
  console.log(`SKIP: ${missing}`);
  process.exit(77);
}
const run = spawnSync(process.execPath, ['--test', '--test-reporter=tap', path.join(here, 'page.test.mjs')],
                      {stdio: 'inherit'});
process.exit(run.status ?? 1);
