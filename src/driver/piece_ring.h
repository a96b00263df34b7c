// The Filmstrip is assembled and written in pieces of a megabyte or so. The pieces pass from the
// thread that assembles them (reads the channels, decodes and interleaves them) to the thread
// that writes them through a ring of a few buffers: piece k is assembled into
// Pieces[k % RingPieces] once piece k - RingPieces has been written. Where the file is one piece,
// or the system gives no second thread, the writing thread assembles each piece itself just
// before writing it. The bytes and their order are the same either way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/band_sizes.h"
#include "filmstrip/filmstrip_bands.h"
#include "filmstrip/filmstrip_format.h"
#include "platform/platform.h"
#include "psd/channel_bands.h"

namespace varnholt {

// Where the pieces' bytes come from: the channels, band after band, then the tail.
struct TPieceSource {
  TStream* Input = nullptr;
  TChannelReaders* Readers = nullptr;
  const TFilmstripTail* Tail = nullptr;
  int64_t SamplesLeft = 0;  // samples of each channel not yet assembled
  size_t BandSamples = 0;
};

constexpr size_t RingPieces = 3;

struct TPieceRing {
  TPieceRing() = default;
  TPieceRing(const TPieceRing&) = delete;
  TPieceRing& operator=(const TPieceRing&) = delete;
  // Stops the assembling thread, if there is one, and waits for it: on every way out of a
  // conversion, a failed write included.
  ~TPieceRing();

  TPieceSource Source;
  TFilmstripPiece Pieces[RingPieces];
  size_t PieceCount = 0;  // pieces of the whole file
  std::thread Assembler;  // not joinable when the writing thread assembles

  // Shared by the two threads, under Lock.
  std::mutex Lock;
  std::condition_variable Changed;
  size_t Assembled = 0;  // pieces assembled so far
  size_t Written = 0;    // pieces written so far
  bool Stopped = false;  // the writer has given up: assemble no more
};

// Allocates the ring's pieces (EOutOfMemory when they cannot be had) and, for a file of more than
// one piece, starts the thread that assembles them ahead of the writer. Reading the document
// ahead changes no file, so this all happens before the output is created.
void StartPieceRing(TPieceRing& ring, const TPieceSource& source, const TBandSizes& sizes);

// Writes every piece in order, each once it is assembled; EWriteError when the file takes fewer
// bytes.
void WritePieces(TPieceRing& ring, TOutputStream& output);

}  // namespace varnholt
