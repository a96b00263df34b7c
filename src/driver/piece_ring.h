// The Filmstrip is assembled and written in pieces of the write size of TBandSizes. One thread
// assembles them (reads the channels, decodes and interleaves them) while the other writes them,
// through a ring of a few pieces: piece k is assembled into Pieces[k % RingPieces] once piece
// k - RingPieces is written; the threads wait for each other as THandOver says. For a file of one
// piece, on one processor, or where the system gives no second thread, the writing thread
// assembles each piece itself just before writing it: the same bytes in the same order.
//
// A failure while assembling (a read of the document that fails) is carried to the writer, which
// writes the pieces before the failed one and then raises it: the same file and the same report
// whichever thread assembled.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

#include "driver/hand_over.h"
#include "filmstrip/filmstrip_bands.h"
#include "psd/channel_bands.h"
#include "runtime/streams.h"

namespace varnholt {

// Where the pieces' bytes come from: the channels, band after band, then the tail. The ring holds
// the readers and the tail itself, so that they outlive the assembling thread by construction:
// the ring's destructor joins the thread before any member is destroyed. The input stream is the
// caller's, and outlives the conversion.
struct TPieceSource {
  TStream* Input = nullptr;
  TChannelReaders Readers;
  TFilmstripTail Tail = {};
  int64_t SamplesLeft = 0;  // samples of each channel not yet assembled
  size_t BandSamples = 0;
};

constexpr size_t RingPieces = 3;

struct TPieceRing {
  // Stops the assembling thread and waits for it, on every way out of a conversion.
  ~TPieceRing();

  TPieceSource Source;
  TFilmstripPiece Pieces[RingPieces];
  size_t PieceCount = 0;  // pieces of the whole file
  std::thread Assembler;  // not joinable when the writing thread assembles
  // Where the writing thread ran as it started the assembling one, which moves off it (-1: no move).
  int WriterProcessor = -1;
  void (*LeaveProcessor)(int processor) = nullptr;

  // What the threads share: each publishes its own count through the hand-over.
  THandOver HandOver;
  std::atomic<size_t> Assembled{0};  // pieces assembled so far
  std::atomic<size_t> Written{0};    // pieces written so far
  std::atomic<bool> Stopped{false};  // the writer has given up: assemble no more
  std::atomic<bool> Failed{false};   // Failure is set, and no piece will be assembled
  std::exception_ptr Failure;        // what ended the assembling thread before piece Assembled
};

// Prepares the channel readers of the layout, allocates the pieces (EOutOfMemory when memory
// runs short) and, for a file of several pieces where the sizes ask for it, starts the thread that
// assembles them. Reading ahead changes no file, so this can all happen before the output is
// created.
void StartPieceRing(TPieceRing& ring, TStream& input, const TPsdLayout& layout, const TFilmstripTail& tail,
                    const TBandSizes& sizes);

// Writes every piece in order, each once it is assembled; EWriteError when the file takes fewer
// bytes, and the assembling thread's failure once the pieces before it are written.
void WritePieces(TPieceRing& ring, TOutputStream& output);

}  // namespace varnholt
