// The conversion's worker: the core (varnholt.wasm) reads the chosen document by slices and writes
// the film into this origin's private file system as it is made. Every answer the page shows comes
// from the core; this script only carries bytes and messages.
'use strict';
importScripts('varnholt.js');

// One browser call per slice costs milliseconds whatever its size: the core asks for slices of
// 4 MiB.
const reader = new FileReaderSync();
let documentFile = null;
let film = null;  // {entry, handle, written, expected, reported} while a conversion writes it
const filmName = `film-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}.flm`;

function readDocument(offset, count) {
  try {
    const end = Math.min(offset + count, documentFile.size);
    if (offset >= end) return new Uint8Array(0);
    return new Uint8Array(reader.readAsArrayBuffer(documentFile.slice(offset, end)));
  } catch (error) {
    return null;  // removed, changed or unreadable since it was chosen
  }
}

// The film is written over the last one's bytes, where there was one, and cut to its own length
// when it is closed: writing over blocks the file has costs less than taking new ones. It is not
// flushed to the disk: it is read back from the system's cache when saved, and a film cut short
// by a crash is not offered anyway.
function createFilm() {
  film.written = 0;
  return film.handle === null ? -1 : 0;
}

function expectFilm(bytes) {
  film.expected = bytes;
  postMessage({type: 'progress', written: 0, total: bytes});
}

function writeFilm(bytes) {
  let taken = 0;
  try {
    while (taken < bytes.length) {
      const wrote = film.handle.write(bytes.subarray(taken), {at: film.written + taken});
      if (wrote <= 0) break;
      taken += wrote;
    }
  } catch (error) {
    // Out of room or quota: the core reports the write that fell short.
  }
  film.written += taken;
  // The page hears of every sixty-fourth of the film, not of every piece.
  if (film.written - film.reported >= film.expected / 64 || film.written === film.expected) {
    film.reported = film.written;
    postMessage({type: 'progress', written: film.written, total: film.expected});
  }
  return taken;
}

function closeFilm() {
  try {
    film.handle.truncate(film.written);
    return 0;
  } catch (error) {
    return -1;
  }
}

const ready = createVarnholt().then((core) => {
  Object.assign(core, {readDocument, createFilm, expectFilm, writeFilm, closeFilm});
  return core;
});

// Strings cross into the core's memory and back.
function withText(core, text, use) {
  const pointer = core.allocateUTF8(text);
  try {
    return use(pointer);
  } finally {
    core._free(pointer);
  }
}

function answersText(answers) { return answers.map((answer) => `${answer}\n`).join(''); }

// Each worker holds a lock named after its film for as long as it lives: a film whose lock no one
// holds is of a page that was closed.
navigator.locks.request(filmName, () => new Promise(() => {}));

// The films of closed pages go when a conversion starts; this page's own is written over.
async function removeOldFilms(root) {
  const {held} = await navigator.locks.query();
  const living = new Set(held.map((lock) => lock.name));
  for await (const name of root.keys()) {
    if (name.startsWith('film-') && !living.has(name)) await root.removeEntry(name).catch(() => {});
  }
}

const handlers = {
  async open(core, message) {
    documentFile = message.file;
    const outcome = withText(core, documentFile.name, (name) => core._varnholt_open(name));
    return {
      outcome,
      text: core.UTF8ToString(core._varnholt_text()),
      columns: core._varnholt_columns(),
      rows: core._varnholt_rows(),
      large: core._varnholt_is_large_document() === 1,
    };
  },

  async answer(core, message) {
    const outcome = withText(core, answersText(message.answers), (text) => core._varnholt_answer(text));
    return {
      outcome,
      text: core.UTF8ToString(core._varnholt_text()),
      frameCount: core._varnholt_frame_count(),
      rowsLeft: core._varnholt_rows_left(),
    };
  },

  async convert(core, message) {
    // Opening the film is asynchronous: it is had before the synchronous conversion starts. Where
    // the browser keeps no private files (or refuses them) the core finds the film cannot be
    // created, and says so as the console does.
    film = {entry: null, handle: null, written: 0, expected: 0, reported: 0};
    let root = null;
    try {
      root = await navigator.storage.getDirectory();
      await removeOldFilms(root);
      film.entry = await root.getFileHandle(filmName, {create: true});
      film.handle = await film.entry.createSyncAccessHandle();
    } catch (error) {
      film.handle = null;
    }
    let outcome;
    try {
      outcome = withText(core, answersText(message.answers), (text) => core._varnholt_convert(text));
    } finally {
      film.handle?.close();
    }
    const reply = {outcome, text: core.UTF8ToString(core._varnholt_text())};
    const {entry} = film;
    film = null;
    if (outcome !== 0) {
      if (entry !== null) await root.removeEntry(filmName).catch(() => {});
      return reply;
    }
    // Frames are read back from the film itself, where the core says they are.
    withText(core, answersText(message.answers), (text) => core._varnholt_answer(text));
    return Object.assign(reply, {
      film: await entry.getFile(),
      name: core.UTF8ToString(core._varnholt_film_name()),
      columns: core._varnholt_columns(),
      frameCount: core._varnholt_frame_count(),
      frameHeight: core._varnholt_frame_height(),
      framesPerSecond: core._varnholt_frames_per_second(),
      slotBytes: core._varnholt_frame_offset(1),
    });
  },
};

// Messages are handled one after another, in the order they came.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(async () => {
    const core = await ready;
    const reply = await handlers[message.type](core, message);
    postMessage(Object.assign({type: message.type, id: message.id}, reply));
  }).catch((error) => {
    postMessage({type: 'fault', id: message.id, text: String(error)});
  });
};
