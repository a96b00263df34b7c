// The page in headless Chromium against the console program: the same films byte for byte, the
// same refusal and failure lines, the frames played back from the film, a read that fails during
// the conversion, a large film in little memory, and the whole path by keyboard.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  chooseDocument, consoleProgram, field, launchBrowser, missingPrerequisite, openPage, runConsole, saveFilm,
  serveSite, siteDir, sourceDir, statusText, temporaryDir, typeAnswers,
} from './browser.mjs';

const missing = missingPrerequisite();
const makeSheet = path.join(path.dirname(path.dirname(consoleProgram)), 'bench/make_sheet');
const work = temporaryDir('varnholt-web-test-');
const sample = path.join(sourceDir, 'samples/walk.psd');

let site;
let browser;
before(async () => {
  if (missing) return;
  site = await serveSite();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// What the console says after its banner and prompts: a refusal line, a failure report or nothing,
// one line per line as the page shows it.
function lastWords(stdout) {
  const banner = 'Varnholt 0.1\r\nPSD sprite sheets to Filmstrip cursor strips, by the Varnholt developers\r\n\r\n';
  assert.ok(stdout.startsWith(banner), stdout);
  let rest = stdout.slice(banner.length);
  for (const prompt of ['Enter cursor frame height: ', 'Enter cursor leading frame height: ', 'Enter frames per seconds: '])
    if (rest.startsWith(prompt)) rest = rest.slice(prompt.length);
  return rest.replace(/\r\n/g, '\n').replace(/\n+$/, '');
}

function sheet(name, rows, columns, compression, large = false) {
  const file = path.join(work, name);
  execFileSync(makeSheet, [String(rows), String(columns), compression, file, ...(large ? ['psb'] : [])]);
  return file;
}

// A document that is only its header and three empty sections, then the compression code.
function headerOnly(name, {channels = 4, rows = 8, columns = 8, depth = 8, mode = 3, compression = 0, cut}) {
  const bytes = Buffer.alloc(26 + 12 + 2);
  bytes.write('8BPS', 0, 'latin1');
  bytes.writeUInt16BE(1, 4);
  bytes.writeUInt16BE(channels, 12);
  bytes.writeUInt32BE(rows, 14);
  bytes.writeUInt32BE(columns, 18);
  bytes.writeUInt16BE(depth, 22);
  bytes.writeUInt16BE(mode, 24);
  bytes.writeUInt16BE(compression, 38);
  const file = path.join(work, name);
  fs.writeFileSync(file, cut === undefined ? bytes : bytes.subarray(0, cut));
  return file;
}

// A page of its own for each case: nothing carries over from one to the next.
async function freshPage() {
  const target = await openPage(browser, site.url);
  // The keyboard and the file chooser go to the tab in front.
  await target.page.bringToFront();
  target.page.on('pageerror', (error) => assert.fail(`page error: ${error.message}`));
  return target;
}

async function documentRead(page) {
  await page.waitForFunction(() => document.querySelector('#document-facts').textContent !== '' ||
                                   document.querySelector('[role="status"]').textContent !== '');
}

async function stripRead(page) {
  await page.waitForFunction(() => document.querySelector('#strip-facts').textContent !== '' ||
                                   document.querySelector('[role="status"]').textContent !== '');
}

async function convertAndWait(page) {
  await (await field(page, 'Convert')).click();
  await page.waitForFunction(() => document.querySelector('#progress').hidden);
}

async function saveEnabled(page) { return page.$eval('#save', (button) => !button.disabled); }

async function convertInPage(document, answers) {
  const target = await freshPage();
  await chooseDocument(target.page, document);
  await documentRead(target.page);
  await typeAnswers(target.page, answers);
  await stripRead(target.page);
  await convertAndWait(target.page);
  return target;
}

describe('the page', {skip: missing || false}, () => {
  test('saves the film the console program writes, byte for byte', async (t) => {
    const cases = [
      {document: sample, answers: ['24', '2', '8'], facts: '32 × 156 pixels, PSD', strip: '6 frames, 0 rows left below the last'},
      // Hexadecimal answers and one past 16 bits: only the low 16 count.
      {document: sample, answers: ['$14', '0x3', '65544'], facts: '32 × 156 pixels, PSD', strip: '6 frames, 18 rows left below the last'},
      {document: sheet('raw.psd', 300, 128, 'raw'), answers: ['64', '0', '12'], facts: '128 × 300 pixels, PSD', strip: '4 frames, 44 rows left below the last'},
      {document: sheet('strip.psb', 1000, 128, 'rle', true), answers: ['32', '1', '30'], facts: '128 × 1000 pixels, PSB', strip: '30 frames, 10 rows left below the last'},
    ];
    for (const {document, answers, facts, strip} of cases) {
      await t.test(`${path.basename(document)} ${answers.join(' ')}`, async () => {
        const {film, status} = runConsole(document, answers);
        assert.equal(status, 0);
        const target = await convertInPage(document, answers);
        const {page} = target;
        assert.equal(await page.$eval('#document-facts', (p) => p.textContent), `${path.basename(document)}: ${facts}`);
        assert.equal(await page.$eval('#strip-facts', (p) => p.textContent), strip);
        assert.equal(await statusText(page), '');
        assert.ok(await saveEnabled(page));
        const saved = await saveFilm(target, async () => (await field(page, 'Save film')).click());
        assert.equal(saved.name, path.basename(document).replace(/\.ps[db]$/, '.flm'));
        assert.ok(fs.readFileSync(saved.file).equals(film), 'the saved film differs from the console program\'s');
        await page.close();
      });
    }
  });

  test('saves a second, shorter film of the same page whole and alone', async () => {
    const large = sheet('second.psd', 300, 128, 'raw');
    const target = await convertInPage(large, ['64', '0', '12']);
    const {page} = target;
    assert.ok(await saveEnabled(page));
    await chooseDocument(page, sample);
    await page.waitForFunction(() => document.querySelector('#document-facts').textContent.startsWith('walk.psd'));
    await typeAnswers(page, ['24', '2', '8']);
    await stripRead(page);
    assert.ok(!(await saveEnabled(page)));
    await convertAndWait(page);
    const saved = await saveFilm(target, async () => (await field(page, 'Save film')).click());
    assert.ok(fs.readFileSync(saved.file).equals(runConsole(sample, ['24', '2', '8']).film));
    await page.close();
  });

  test('shows each refusal line and failure report as the console prints it, with nothing to convert', async (t) => {
    const cases = [
      {name: 'short.psd', options: {cut: 20}},
      {name: 'cmyk.psd', options: {mode: 4}},
      {name: 'sixteen-bit.psd', options: {depth: 16}},
      {name: 'no-alpha.psd', options: {channels: 3}},
      {name: 'zip.psd', options: {compression: 2}},
      {name: 'huge.psd', options: {rows: 65536, columns: 65536}},
    ];
    for (const {name, options} of cases) {
      await t.test(name, async () => {
        const document = headerOnly(name, options);
        const expected = lastWords(runConsole(document, ['1', '0', '1']).stdout);
        assert.notEqual(expected, '');
        const {page} = await freshPage();
        await chooseDocument(page, document);
        await documentRead(page);
        assert.equal(await statusText(page), expected);
        assert.equal(await page.$eval('#document-facts', (p) => p.textContent), '');
        assert.ok(await page.$eval('#convert', (button) => button.disabled));
        assert.ok(!(await saveEnabled(page)));
        await page.close();
      });
    }
  });

  test('shows the report of a bad answer as it is typed and after Convert, with nothing to save', async (t) => {
    const cases = [
      {answers: ['24', 'two', '8']},
      {answers: ['0x', '2', '8']},
      {answers: ['24', '2', '']},
      {answers: ['0', '$10000', '8']},  // frame height plus leading is 0 in 16 bits
    ];
    for (const {answers} of cases) {
      await t.test(JSON.stringify(answers), async () => {
        const {stdout, status, film} = runConsole(sample, answers);
        assert.equal(status, 1);
        assert.equal(film, null);
        const expected = lastWords(stdout);
        assert.match(expected, /^Exception E(ConvertError|DivByZero) in module varnholt at [0-9A-F]{8}\.\n/);
        const {page} = await freshPage();
        await chooseDocument(page, sample);
        await documentRead(page);
        await typeAnswers(page, answers);
        if (!answers.includes('')) {
          await stripRead(page);
          assert.equal(await statusText(page), expected);
        }
        await convertAndWait(page);
        assert.equal(await statusText(page), expected);
        assert.ok(!(await saveEnabled(page)));
        await page.close();
      });
    }
  });

  // The worker held at its first read of the document after the film has bytes: the debugger's
  // breakpoint is the pause point, and the document is cut short while the conversion waits there.
  async function cutShortDuringTheConversion(page, document) {
    const [worker] = page.workers();
    const lines = fs.readFileSync(path.join(siteDir, 'worker.js'), 'utf8').split('\n');
    const lineNumber = lines.findIndex((line) => line.startsWith('function readDocument(')) + 1;
    const {client} = worker;
    let paused = 0;
    client.on('Debugger.paused', async () => {
      if (++paused === 1) fs.truncateSync(document, 4000);
      await client.send('Debugger.resume');
    });
    await client.send('Debugger.enable');
    await client.send('Debugger.setBreakpointByUrl', {urlRegex: 'worker\\.js$', lineNumber,
                                                       condition: 'film !== null && film.written > 0'});
    return () => paused;
  }

  test('ends with EReadError and nothing to save or kept when the document changes', async (t) => {
    const cases = [
      // The browser holds the File as it was when chosen; cut short on disk, it can no longer be read.
      {when: 'after it was chosen', cut: async (page, document) => {
        fs.truncateSync(document, 4000);
        return () => 1;
      }, document: () => {
        const copy = path.join(work, 'changing.psd');
        fs.copyFileSync(sample, copy);
        return copy;
      }},
      // Channels of 8 MiB, read 4 MiB at a time: the second read of the first channel comes after
      // 16 MiB of the film are written.
      {when: 'during the conversion', cut: cutShortDuringTheConversion,
       document: () => sheet('changing-large.psd', 4096, 2048, 'raw')},
    ];
    for (const {when, cut, document: makeDocument} of cases) {
      await t.test(when, async () => {
        const document = makeDocument();
        const {page} = await freshPage();
        await chooseDocument(page, document);
        await documentRead(page);
        await typeAnswers(page, ['24', '2', '8']);
        await stripRead(page);
        const pauses = await cut(page, document);
        await convertAndWait(page);
        assert.equal(pauses(), 1);
        assert.match(await statusText(page), /^Exception EReadError in module varnholt at [0-9A-F]{8}\.\nStream read error\.$/);
        assert.ok(!(await saveEnabled(page)));
        // The film cut short is not kept in the browser's private files either.
        const film = await page.workers()[0].evaluate(() => filmName);
        const kept = await page.evaluate(async () => {
          const names = [];
          for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
          return names;
        });
        assert.ok(film.startsWith('film-'), film);
        assert.ok(!kept.includes(film), `${film} kept`);
        await page.close();
      });
    }
  });

  test('ends with EWriteError and nothing to save when the film does not fit the storage the browser allows', async () => {
    const document = sheet('too-large.psd', 300, 128, 'raw');
    const target = await freshPage();
    const {page} = target;
    const session = await page.createCDPSession();
    await session.send('Storage.overrideQuotaForOrigin', {origin: new URL(site.url).origin, quotaSize: 64 * 1024});
    await chooseDocument(page, document);
    await documentRead(page);
    await typeAnswers(page, ['64', '0', '12']);
    await stripRead(page);
    await convertAndWait(page);
    assert.match(await statusText(page), /^Exception EWriteError in module varnholt at [0-9A-F]{8}\.\nStream write error\.$/);
    assert.ok(!(await saveEnabled(page)));
    await session.send('Storage.overrideQuotaForOrigin', {origin: new URL(site.url).origin});
    await page.close();
  });

  test('plays the frames read back from the film: frame by frame, pause and step', async () => {
    const {film} = runConsole(sample, ['24', '2', '8']);
    const target = await convertInPage(sample, ['24', '2', '8']);
    const {page} = target;
    await page.waitForSelector('#frame[data-frame]');
    await (await field(page, 'Pause')).click();
    // Pixels as a canvas keeps them: where a pixel is transparent its colour is gone, and a colour
    // behind partial transparency is kept to within the rounding of its premultiplied form.
    const assertShows = async (frame) => {
      const shown = await page.$eval('#frame', (canvas) => ({
        frame: Number(canvas.dataset.frame),
        number: document.querySelector('#frame-number').textContent,
        pixels: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),
        width: canvas.width,
        height: canvas.height,
      }));
      assert.equal(shown.frame, frame);
      assert.equal(shown.number, `Frame ${frame} of 6`);
      assert.deepEqual([shown.width, shown.height], [32, 24]);
      const start = (frame - 1) * 26 * 32 * 4;
      const expected = film.subarray(start, start + 24 * 32 * 4);
      for (let i = 0; i < expected.length; i += 4) {
        const alpha = expected[i + 3];
        assert.equal(shown.pixels[i + 3], alpha, `alpha of pixel ${i / 4}`);
        for (let c = 0; c < 3; ++c) {
          const want = alpha === 0 ? 0 : expected[i + c] * alpha / 255;
          const got = alpha === 0 ? shown.pixels[i + c] : shown.pixels[i + c] * alpha / 255;
          assert.ok(Math.abs(got - want) <= 1, `pixel ${i / 4} channel ${c}: ${shown.pixels[i + c]} for ${expected[i + c]}`);
        }
      }
    };
    const paused = await page.$eval('#frame', (canvas) => Number(canvas.dataset.frame));
    for (let k = paused; k !== 1; k = k % 6 + 1) await (await field(page, 'Next frame')).click();
    await page.waitForSelector('#frame[data-frame="1"]');
    await assertShows(1);
    await (await field(page, 'Next frame')).click();
    await page.waitForSelector('#frame[data-frame="2"]');
    await assertShows(2);
    await (await field(page, 'Previous frame')).click();
    await (await field(page, 'Previous frame')).click();
    await page.waitForSelector('#frame[data-frame="6"]');
    await assertShows(6);
    // Enlarged by a whole number of pixels, the same across and down.
    const [shownWidth, shownHeight] = await page.$eval('#frame', (canvas) => [canvas.style.width, canvas.style.height]);
    const scale = parseInt(shownWidth, 10) / 32;
    assert.ok(Number.isInteger(scale) && scale > 1, shownWidth);
    assert.equal(shownHeight, `${24 * scale}px`);
    // Every frame side by side below.
    assert.equal(await page.$$eval('#all-frames canvas', (canvases) => canvases.length), 6);
    await page.close();
  });

  test('goes the whole way by keyboard alone', async () => {
    const {film} = runConsole(sample, ['24', '2', '8']);
    const target = await freshPage();
    const {page} = target;
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'document');
    // The file chooser is taken over before the key opens it, and answered with the sample.
    const cdp = await page.createCDPSession();
    await cdp.send('Page.enable');
    await cdp.send('Page.setInterceptFileChooserDialog', {enabled: true});
    const opened = new Promise((resolve) => cdp.once('Page.fileChooserOpened', resolve));
    await page.keyboard.press('Space');
    const {backendNodeId} = await opened;
    await cdp.send('DOM.setFileInputFiles', {files: [sample], backendNodeId});
    await documentRead(page);
    for (const answer of ['24', '2', '8']) {
      await page.keyboard.press('Tab');
      await page.keyboard.type(answer);
    }
    await stripRead(page);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#save:not([disabled])');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Save film');
    const saved = await saveFilm(target, () => page.keyboard.press('Enter'));
    assert.ok(fs.readFileSync(saved.file).equals(film));
    await page.close();
  });
});

// The film is written to the origin's private files as it is made and saved from there: a tab
// converting a gigabyte holds a few megabytes of it at a time.
describe('a film of a gigabyte', {skip: missing || false}, () => {
  test('converts and saves in a tab whose memory stays under 64 MiB', async () => {
    const document = sheet('big.psd', 16384, 16384, 'rle');
    const answers = ['16', '0', '25'];
    const {film, status} = runConsole(document, answers);
    assert.equal(status, 0);
    assert.equal(film.length, 16384 * 16384 * 4 + 36);
    const target = await convertInPage(document, answers);
    const {page} = target;
    assert.equal(await statusText(page), '');
    // The progress bar went all the way, over the film's bytes.
    assert.deepEqual(await page.$eval('#progress', (bar) => [bar.value, bar.max]), [film.length, film.length]);
    const saved = await saveFilm(target, async () => (await field(page, 'Save film')).click());
    assert.ok(fs.readFileSync(saved.file).equals(film), 'the saved film differs from the console program\'s');
    fs.rmSync(saved.file);

    // The page's and the worker's JavaScript heaps as allocated, and the core's memory, which
    // never shrinks: its size now is the most it held.
    const [worker] = page.workers();
    const core = await worker.evaluate(async () => (await ready).HEAPU8.buffer.byteLength);
    const workerHeap = await worker.client.send('Runtime.getHeapUsage');
    const {metrics} = await page.createCDPSession().then((session) => session.send('Performance.enable').then(
        () => session.send('Performance.getMetrics')));
    const pageHeap = metrics.find((metric) => metric.name === 'JSHeapTotalSize').value;
    const total = core + workerHeap.totalSize + pageHeap;
    console.log(`memory: core ${core}, worker heap ${workerHeap.totalSize}, page heap ${pageHeap}, total ${total}`);
    assert.ok(total < 64 * 1024 * 1024, `tab memory ${total} bytes`);
    await page.close();
  });
});
