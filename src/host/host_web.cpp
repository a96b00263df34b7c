// The browser host: the conversion run inside a web worker, behind a small C interface that the
// page's worker script calls. The document is the File the person chose, read by slices; the film
// is written as it is made into the worker's private file, from which the page saves it; the
// answers come from the page's three fields and the console's text goes back to the page. Only
// the functions declared with EM_JS below touch the browser; everything else is the console
// program's own core.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_program.h"
#include "filmstrip/frame_dialogue.h"
#include "psd/psd_layout.h"
#include "runtime/failure.h"
#include "runtime/failure_report.h"

// The worker script (web/worker.js) provides these on the module; each returns -1 (or null) where
// the browser refused the operation.

// The bodies are JavaScript, which clang-format would take apart as C++.
// clang-format off

// Copies up to count bytes of the document from offset into the module's memory at destination.
EM_JS(int32_t, WebReadDocument, (double offset, uint8_t* destination, int32_t count), {
  const bytes = Module.readDocument(offset, count);
  if (bytes === null) return -1;
  HEAPU8.set(bytes, destination);
  return bytes.length;
});
// Empties the film's file, ready to be written from its start.
EM_JS(int32_t, WebCreateFilm, (), { return Module.createFilm(); });
// The film's whole size, for the page's progress.
EM_JS(void, WebExpectFilm, (double bytes), { Module.expectFilm(bytes); });
// Appends count bytes at source to the film; returns how many the file took.
EM_JS(double, WebWriteFilm, (const uint8_t* source, double count), {
  return Module.writeFilm(HEAPU8.subarray(source, source + count));
});
EM_JS(int32_t, WebCloseFilm, (), { return Module.closeFilm(); });

// clang-format on

namespace varnholt {

namespace {

// The name the failure report gives the program, as the console program's on Linux.
constexpr const char* ModuleName = "varnholt";

// The console as the page sees it: the answers arrive as lines, one line a read, so that the
// prompt of each question is written before its answer is taken; the text written after the
// last prompt (or after the banner) is what the page shows.
class TWebConsoleDevice : public TConsoleDevice {
 public:
  explicit TWebConsoleDevice(std::string answers) : Answers(std::move(answers)) {}

  void WriteOutput(const char* bytes, size_t count) override { Transcript.append(bytes, count); }

  size_t ReadInput(char* bytes, size_t count) override {
    MarkLastWords();
    const size_t feed = Answers.find('\n', Taken);
    const size_t end = feed == std::string::npos ? Answers.size() : feed + 1;
    const size_t take = std::min(count, end - Taken);
    std::memcpy(bytes, Answers.data() + Taken, take);
    Taken += take;
    return take;
  }

  // Every line is written at once, as on a terminal.
  bool OutputIsConsole() override { return true; }

  // What follows is the run's last words: a refusal line, a failure report or nothing.
  void MarkLastWords() { LastWordsStart = Transcript.size(); }
  std::string LastWords() const { return Transcript.substr(LastWordsStart); }

 private:
  std::string Answers;
  size_t Taken = 0;
  std::string Transcript;
  size_t LastWordsStart = 0;
};

// The chosen document. The browser reads a File by slices; a File that changed on disk or went
// away since it was chosen fails every read.
class TWebDocument : public TStream {
 public:
  int32_t ReadAt(int64_t offset, void* destination, int32_t count) override {
    const int32_t got = WebReadDocument(static_cast<double>(offset), static_cast<uint8_t*>(destination), count);
    if (got < 0) RaiseReadError();
    return got;
  }
  // The browser itself refuses to read a File that changed since it was chosen.
  bool ChangedSinceOpen() override { return false; }
};

// Each write to the private file is one call into the browser at a fixed cost whatever its size:
// the core's pieces are gathered into batches of 1 MiB first (larger ones were slower to write
// into a new file).
constexpr size_t FilmBatchBytes = size_t{1} << 20;

class TWebFilm : public TOutputStream {
 public:
  explicit TWebFilm(bool& closed) : Closed(closed) {}
  void Write(const uint8_t* bytes, size_t count) override {
    if (Batch.empty() && count >= FilmBatchBytes) {
      WriteThrough(bytes, count);
      return;
    }
    Batch.reserve(FilmBatchBytes);
    while (count > 0) {
      const size_t take = std::min(count, FilmBatchBytes - Batch.size());
      Batch.insert(Batch.end(), bytes, bytes + take);
      bytes += take;
      count -= take;
      if (Batch.size() == FilmBatchBytes) WriteBatch();
    }
  }
  void Reserve(int64_t bytes) override { WebExpectFilm(static_cast<double>(bytes)); }
  void Close() override {
    WriteBatch();
    if (WebCloseFilm() < 0) RaiseWriteError();
    Closed = true;
  }

 private:
  static void WriteThrough(const uint8_t* bytes, size_t count) {
    if (WebWriteFilm(bytes, static_cast<double>(count)) != static_cast<double>(count)) RaiseWriteError();
  }
  void WriteBatch() {
    if (Batch.empty()) return;
    WriteThrough(Batch.data(), Batch.size());
    Batch.clear();
  }

  bool& Closed;
  std::vector<uint8_t> Batch;
};

// The document is the one file there is; the film has the document's name with ".flm", as the
// console program names it, and is the worker's private file until the page saves it.
class TWebFileSystem : public TFileSystem {
 public:
  TWebFileSystem(std::string documentName, TWebConsoleDevice& console, bool& filmClosed)
      : DocumentName(std::move(documentName)), Console(console), FilmClosed(filmClosed) {}
  const TPathSyntax& Syntax() const override { return PosixPathSyntax; }
  std::unique_ptr<TStream> OpenInput(const std::string& path) override {
    // The banner is written before the document is opened: what follows is the run's own.
    Console.MarkLastWords();
    if (path != DocumentName) RaiseOpenError(path);
    return std::make_unique<TWebDocument>();
  }
  std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) override {
    if (WebCreateFilm() < 0) RaiseCreateError(path);
    FilmName = path;
    return std::make_unique<TWebFilm>(FilmClosed);
  }
  std::string ExpandPath(const std::string&) override { return std::string(); }
  bool FindStoredName(const std::string&, std::string&) override { return false; }

  std::string FilmName;

 private:
  std::string DocumentName;
  TWebConsoleDevice& Console;
  bool& FilmClosed;
};

// What the page last asked, for the getters below.
struct TWebState {
  std::string DocumentName;
  TPsdLayout Layout;
  TFilmstripTail Tail{};
  std::string Text;      // the refusal line or the failure report, as the console prints it
  std::string FilmName;  // the name the console program gives the film
};

TWebState State;

std::string ReportText(const EFailure& failure) {
  TWebConsoleDevice device("");
  TConsole console(device);
  WriteFailureReport(console, failure, ModuleName);
  console.WritePending();
  return device.LastWords();
}

// Each read is one call into the browser, which costs milliseconds whatever its size (more on a
// busy machine): the document is read in slices of 4 MiB, a channel at a time.
TBandSizes WebBandSizes() {
  TBandSizes sizes;
  sizes.ReadBytes = size_t{1} << 22;
  return sizes;
}

// One thread: a page needs no cross-origin isolation.
constexpr THandOverOptions WebHandOver = {.AssembleAlongside = false};

// The outcomes the page tells apart.
enum : int { Accepted = 0, Refused = 1, Failed = 2 };

}  // namespace

}  // namespace varnholt

using namespace varnholt;

extern "C" {

// Reads the chosen document's header and layout, as a conversion starts: Accepted with its size,
// Refused with the refusal line, or Failed with the failure report.
EMSCRIPTEN_KEEPALIVE int varnholt_open(const char* documentName) {
  State = TWebState{};
  State.DocumentName = documentName;
  try {
    TWebDocument document;
    const char* refusal = OutOfMemoryAt([&] { return ReadPsdLayout(document, State.Layout); });
    if (refusal == nullptr) return Accepted;
    State.Text = std::string(refusal) + "\r\n";
    return Refused;
  } catch (const EFailure& failure) {
    State.Text = ReportText(failure);
  }
  return Failed;
}

EMSCRIPTEN_KEEPALIVE double varnholt_columns() { return State.Layout.Header.Columns; }
EMSCRIPTEN_KEEPALIVE double varnholt_rows() { return State.Layout.Header.Rows; }
EMSCRIPTEN_KEEPALIVE int varnholt_is_large_document() { return State.Layout.Header.Version == 2; }
EMSCRIPTEN_KEEPALIVE const char* varnholt_text() { return State.Text.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* varnholt_film_name() { return State.FilmName.c_str(); }

// Takes the three answers, each ending in a line feed, as the dialogue does: Accepted with the
// frames of the strip, or Failed with the report of the first bad answer.
EMSCRIPTEN_KEEPALIVE int varnholt_answer(const char* answers) {
  State.Text.clear();
  try {
    TWebConsoleDevice device(answers);
    TConsole console(device);
    State.Tail = AskFrameGeometry(console, State.Layout.Header.Rows, State.Layout.Header.Columns);
    return Accepted;
  } catch (const EFailure& failure) {
    State.Text = ReportText(failure);
  }
  return Failed;
}

EMSCRIPTEN_KEEPALIVE double varnholt_frame_count() { return State.Tail.FrameCount; }
EMSCRIPTEN_KEEPALIVE double varnholt_frame_height() { return State.Tail.FrameHeight; }
EMSCRIPTEN_KEEPALIVE double varnholt_frames_per_second() { return State.Tail.FramesPerSecond; }
// Rows below the last whole frame slot: in the film, but in no frame.
EMSCRIPTEN_KEEPALIVE double varnholt_rows_left() {
  const uint32_t slot = FrameSlotRows(State.Tail.FrameHeight, State.Tail.Leading);
  return slot == 0 ? 0 : State.Layout.Header.Rows - State.Tail.FrameCount * slot;
}
// Where frame `index` starts in the film, in bytes: frames are stacked from the top, each in a
// slot of frame height plus leading rows of 4-byte pixels.
EMSCRIPTEN_KEEPALIVE double varnholt_frame_offset(double index) {
  return index * FrameSlotRows(State.Tail.FrameHeight, State.Tail.Leading) * 4.0 * State.Layout.Header.Columns;
}

// Runs the whole conversion as the console program does, with the answers given as its input:
// Accepted once the film is whole, else Refused or Failed with the console's last words.
EMSCRIPTEN_KEEPALIVE int varnholt_convert(const char* answers) {
  bool filmClosed = false;
  TWebConsoleDevice device(answers);
  TConsole console(device);
  TWebFileSystem fileSystem(State.DocumentName, device, filmClosed);
  const std::vector<std::string> arguments{State.DocumentName};
  const int status = RunProgram(arguments, ModuleName, console, fileSystem, WebBandSizes(), WebHandOver);
  State.Text = device.LastWords();
  State.FilmName = fileSystem.FilmName;
  if (status == 0 && filmClosed) return Accepted;
  return status == 0 ? Refused : Failed;
}

}  // extern "C"
