// Drives the page in Debian's headless Chromium: the built site served on 127.0.0.1 by this
// process, a fresh profile for each browser, films captured as the browser saves them.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const sourceDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const siteDir = process.env.VARNHOLT_SITE ?? path.join(sourceDir, 'build/web/site');
export const consoleProgram = process.env.VARNHOLT_PROGRAM ?? path.join(sourceDir, 'build/release/src/varnholt');
export const chromiumPath = process.env.VARNHOLT_CHROMIUM ?? '/usr/bin/chromium';

// What the tests need and is not there, or '' when all is.
export function missingPrerequisite() {
  if (!fs.existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (Debian package chromium)`;
  if (!fs.existsSync(path.join(siteDir, 'index.html'))) return `no site at ${siteDir} (build preset web)`;
  if (!fs.existsSync(consoleProgram)) return `no console program at ${consoleProgram} (build preset release)`;
  return '';
}

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// A plain static server, as any static host is: no special headers.
export async function serveSite(dir = siteDir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r))};
}

export function temporaryDir(prefix) { return fs.mkdtempSync(path.join(os.tmpdir(), prefix)); }

export async function launchBrowser() {
  const profile = temporaryDir('varnholt-chromium-');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  browser.profile = profile;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// The page, loaded, with the browser's downloads going to a folder of their own in the profile,
// which goes when the browser closes.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const downloads = fs.mkdtempSync(path.join(browser.profile, 'downloads-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  await page.goto(url);
  return {page, session, downloads};
}

// A control found as assistive technology finds it: by its accessible name in the page's
// accessibility tree, text aside. (Chromium's query by name does not find a file input, whose
// name comes from its label: the whole tree is searched.)
let found = 0;
export async function field(page, name) {
  const session = await page.createCDPSession();
  try {
    for (let tries = 0; tries < 100; ++tries) {
      const {nodes} = await session.send('Accessibility.getFullAXTree');
      const node = nodes.find((n) => !n.ignored && n.name?.value === name && n.backendDOMNodeId !== undefined &&
                                     !['StaticText', 'InlineTextBox', 'LabelText'].includes(n.role?.value));
      if (node) {
        const {object} = await session.send('DOM.resolveNode', {backendNodeId: node.backendDOMNodeId});
        const mark = `control-${++found}`;
        await session.send('Runtime.callFunctionOn', {objectId: object.objectId, arguments: [{value: mark}],
                                                       functionDeclaration: 'function (mark) { this.dataset.found = mark; }'});
        return await page.$(`[data-found="${mark}"]`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no control named "${name}"`);
  } finally {
    await session.detach();
  }
}

export async function statusText(page) { return page.$eval('[role="status"]', (status) => status.textContent); }

export async function chooseDocument(page, file) {
  const input = await field(page, 'Document');
  await input.uploadFile(file);
}

// Waits until the page has handled everything asked of its worker (no request left pending).
export async function settled(page) {
  await page.waitForFunction(() => document.querySelector('#progress').hidden);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

export async function typeAnswers(page, answers) {
  const names = ['Frame height', 'Leading', 'Frames per second'];
  for (let i = 0; i < names.length; ++i) {
    const input = await field(page, names[i]);
    await input.click({count: 3});
    await page.keyboard.press('Backspace');
    await input.type(answers[i]);
  }
}

// The film the browser saves when "Save film" is pressed, once it is complete on disk.
export async function saveFilm(target, press) {
  const {session, downloads} = target;
  const done = new Promise((resolve, reject) => {
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve();
      if (event.state === 'canceled') reject(new Error('download canceled'));
    });
  });
  const begun = new Promise((resolve) => session.once('Browser.downloadWillBegin', resolve));
  await press();
  const {suggestedFilename, guid} = await begun;
  await done;
  // Chromium saves under the download's id when asked through the protocol.
  const saved = fs.existsSync(path.join(downloads, guid)) ? path.join(downloads, guid) : path.join(downloads, suggestedFilename);
  return {name: suggestedFilename, file: saved};
}

// The console program's run on a copy of the document with the same answers: its standard
// output, exit status and film.
export function runConsole(document, answers) {
  const dir = temporaryDir('varnholt-console-');
  const copy = path.join(dir, path.basename(document));
  fs.copyFileSync(document, copy);
  const run = spawnSync(consoleProgram, [copy], {input: answers.map((a) => `${a}\n`).join(''), encoding: 'latin1'});
  const filmPath = copy.replace(/\.[^./]*$/, '') + '.flm';
  const film = fs.existsSync(filmPath) ? fs.readFileSync(filmPath) : null;
  fs.rmSync(dir, {recursive: true, force: true});
  return {stdout: run.stdout, status: run.status, film};
}
