// The page: the document, the three answers, Convert, Save film and the frames played back from the
// film. Everything it says about a document or an answer is the core's own word, asked of the
// worker; the page only shows it.
'use strict';

const worker = new Worker('worker.js');
const $ = (id) => document.getElementById(id);
const documentInput = $('document');
const answerInputs = [$('frame-height'), $('leading'), $('frames-per-second')];
const convertButton = $('convert');
const saveButton = $('save');
const progress = $('progress');
const status = $('status');

// The largest frame played (bytes), and the most frames shown side by side: the film itself may be
// gigabytes, and the tab reads only the frames it shows.
const LargestFrameBytes = 16 << 20;
const LargestStripBytes = 8 << 20;
const MostFramesSideBySide = 256;

let documentAccepted = false;
let converting = false;
let film = null;  // the last whole film, with where its frames are
let requests = 0;
const pending = new Map();

function ask(message) {
  const id = ++requests;
  worker.postMessage(Object.assign({id}, message));
  return new Promise((resolve) => pending.set(id, resolve));
}

worker.onmessage = (event) => {
  const reply = event.data;
  if (reply.type === 'progress') {
    progress.max = reply.total || 1;
    progress.value = reply.written;
    return;
  }
  const resolve = pending.get(reply.id);
  pending.delete(reply.id);
  if (resolve) resolve(reply);
};

// The console's lines as it prints them, one per line here.
function showStatus(text) { status.textContent = text.replace(/\r\n/g, '\n').replace(/\n+$/, ''); }

function plural(count, one, many) { return `${count} ${count === 1 ? one : many}`; }

function forgetFilm() {
  film = null;
  saveButton.disabled = true;
  stopPlaying();
  $('preview').hidden = true;
}

async function chooseDocument(file) {
  forgetFilm();
  documentAccepted = false;
  convertButton.disabled = true;
  $('document-facts').textContent = '';
  $('strip-facts').textContent = '';
  showStatus('');
  if (!file) return;
  const reply = await ask({type: 'open', file});
  if (reply.type === 'fault' || reply.outcome !== 0) return showStatus(reply.text);
  documentAccepted = true;
  convertButton.disabled = false;
  $('document-facts').textContent =
      `${file.name}: ${reply.columns} × ${reply.rows} pixels, ${reply.large ? 'PSB' : 'PSD'}`;
  await checkAnswers();
}

function answers() { return answerInputs.map((input) => input.value); }

// Once all three are there, the core says how the strip is cut, or what is wrong with an answer.
let answersAsked = 0;
async function checkAnswers() {
  forgetFilm();
  if (!documentAccepted) return;
  const values = answers();
  const asked = ++answersAsked;
  if (values.some((value) => value === '')) {
    $('strip-facts').textContent = '';
    showStatus('');
    return;
  }
  const reply = await ask({type: 'answer', answers: values});
  if (asked !== answersAsked) return;
  if (reply.outcome !== 0) {
    $('strip-facts').textContent = '';
    return showStatus(reply.text);
  }
  showStatus('');
  $('strip-facts').textContent = `${plural(reply.frameCount, 'frame', 'frames')}, ` +
      `${plural(reply.rowsLeft, 'row', 'rows')} left below the last`;
}

async function convert() {
  if (!documentAccepted) return;
  forgetFilm();
  // The document and the answers stay as they are until the film they make is whole.
  const controls = [convertButton, documentInput, ...answerInputs];
  for (const control of controls) control.disabled = true;
  converting = true;
  progress.value = 0;
  progress.hidden = false;
  showStatus('');
  const reply = await ask({type: 'convert', answers: answers()});
  progress.hidden = true;
  converting = false;
  for (const control of controls) control.disabled = false;
  if (reply.type === 'fault' || reply.outcome !== 0) return showStatus(reply.text);
  film = reply;
  saveButton.disabled = false;
  await showFrames();
}

function saveFilm() {
  if (!film) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(film.film);
  link.download = film.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The preview: frames read back from the film where the core placed them.

const canvas = $('frame');
const context = canvas.getContext('2d', {willReadFrequently: true});
let shown = 0;
let timer = null;
let playing = false;

async function readFrame(index) {
  const start = index * film.slotBytes;
  const bytes = film.columns * film.frameHeight * 4;
  const pixels = new Uint8ClampedArray(await film.film.slice(start, start + bytes).arrayBuffer());
  return new ImageData(pixels, film.columns, film.frameHeight);
}

// Draws one frame after another, never two at once: `choose` picks the frame from the one shown.
let drawing = Promise.resolve();
function drawFrame(choose) {
  drawing = drawing.then(async () => {
    const current = film;
    if (!current) return;
    const index = choose(shown);
    const frame = await readFrame(index);
    if (film !== current) return;
    context.putImageData(frame, 0, 0);
    shown = index;
    canvas.dataset.frame = String(index + 1);
    $('frame-number').textContent = `Frame ${index + 1} of ${film.frameCount}`;
    const thumbs = $('all-frames').children;
    for (let k = 0; k < thumbs.length; ++k) thumbs[k].classList.toggle('current', k === index);
  });
  return drawing;
}

function stopPlaying() {
  clearTimeout(timer);
  timer = null;
}

function playOn() {
  stopPlaying();
  if (!playing || !film || film.framesPerSecond === 0) return;
  timer = setTimeout(async () => {
    if (!playing) return;
    await drawFrame((index) => (index + 1) % film.frameCount);
    playOn();
  }, 1000 / film.framesPerSecond);
}

function setPlaying(on) {
  playing = on && film.framesPerSecond > 0;
  $('play').textContent = playing ? 'Pause' : 'Play';
  playOn();
}

async function step(by) {
  setPlaying(false);
  await drawFrame((index) => (index + by + film.frameCount) % film.frameCount);
}

// Small frames are enlarged by whole pixels, as far as the stage allows.
function wholeScale(width, height, room) {
  return Math.max(1, Math.min(16, Math.floor(room / width), Math.floor(320 / height)));
}

async function showFrames() {
  const frameBytes = film.columns * film.frameHeight * 4;
  const playable = film.frameCount > 0 && frameBytes > 0 && frameBytes <= LargestFrameBytes;
  $('preview').hidden = !playable;
  const strip = $('all-frames');
  strip.replaceChildren();
  if (!playable) {
    if (film.frameCount > 0 && frameBytes > 0) $('strip-facts').append('; frames this large are not played here');
    return;
  }
  canvas.width = film.columns;
  canvas.height = film.frameHeight;
  const scale = wholeScale(film.columns, film.frameHeight, $('preview').clientWidth - 32);
  canvas.style.width = `${film.columns * scale}px`;
  canvas.style.height = `${film.frameHeight * scale}px`;
  await drawFrame(() => 0);
  setPlaying(true);
  if (film.frameCount > MostFramesSideBySide || film.frameCount * frameBytes > LargestStripBytes) return;
  const thumbScale = Math.max(1, Math.floor(scale / 3));
  for (let index = 0; index < film.frameCount; ++index) {
    const thumb = document.createElement('canvas');
    thumb.width = film.columns;
    thumb.height = film.frameHeight;
    thumb.style.width = `${film.columns * thumbScale}px`;
    thumb.style.height = `${film.frameHeight * thumbScale}px`;
    thumb.setAttribute('aria-label', `Frame ${index + 1}`);
    thumb.getContext('2d').putImageData(await readFrame(index), 0, 0);
    strip.append(thumb);
  }
}

documentInput.addEventListener('change', () => chooseDocument(documentInput.files[0]));
for (const input of answerInputs) input.addEventListener('input', checkAnswers);
$('settings').addEventListener('submit', (event) => {
  event.preventDefault();
  convert();
});
saveButton.addEventListener('click', saveFilm);
$('play').addEventListener('click', () => setPlaying(!playing));
$('next').addEventListener('click', () => step(1));
$('previous').addEventListener('click', () => step(-1));

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file && !converting) chooseDocument(file);
});
