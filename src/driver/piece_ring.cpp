#include "driver/piece_ring.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "driver/hand_over.h"
#include "filmstrip/filmstrip_bands.h"
#include "psd/channel_bands.h"
#include "runtime/failure.h"

namespace varnholt {

constexpr size_t RingPieces = 3;

// Everything the assembling thread touches is here, so that it outlives the thread by
// construction: the ring's destructor joins the thread before any member is destroyed.
struct TPieceRingState {
  // Where the pieces' bytes come from: the channels, band after band, then the tail.
  TStream* Input = nullptr;
  TChannelReaders Readers;
  TFilmstripTail Tail = {};
  int64_t SamplesLeft = 0;  // samples of each channel not yet assembled
  size_t BandSamples = 0;

  TFilmstripPiece Pieces[RingPieces];  // piece k goes into Pieces[k % RingPieces]
  size_t PieceCount = 0;               // pieces of the whole file
  std::thread Assembler;               // not joinable when the writing thread assembles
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

namespace {

// Fills an empty piece with whole bands, as many as it holds or as are left, and puts the tail
// behind the file's last band.
void AssemblePiece(TPieceRingState& ring, TFilmstripPiece& piece) {
  while (ring.SamplesLeft > 0) {
    const size_t count = static_cast<size_t>(std::min(ring.SamplesLeft, static_cast<int64_t>(ring.BandSamples)));
    if (!PieceHoldsBand(piece, count)) return;
    const uint8_t* bands[4];
    ReadChannelBands(*ring.Input, ring.Readers, count, bands);
    AppendBand(piece, bands, count);
    ring.SamplesLeft -= static_cast<int64_t>(count);
  }
  AppendTail(piece, ring.Tail);
}

// The assembling thread: each piece as soon as the piece that had its buffer is written. Its
// failure ends it and is handed to the writer, which reports it: nothing leaves the thread.
void AssembleAhead(TPieceRingState& ring) noexcept {
  if (ring.WriterProcessor >= 0) ring.LeaveProcessor(ring.WriterProcessor);
  long spinMicroseconds = ring.HandOver.LongestSpinMicroseconds;
  try {
    for (size_t k = 0; k < ring.PieceCount; ++k) {
      WaitUntil(ring.HandOver, spinMicroseconds,
                [&] { return ring.Stopped.load() || k - ring.Written.load() < RingPieces; });
      if (ring.Stopped.load()) return;
      AssemblePiece(ring, ring.Pieces[k % RingPieces]);
      Publish(ring.HandOver, ring.Assembled, k + 1);
    }
  } catch (...) {
    ring.Failure = std::current_exception();
    Publish(ring.HandOver, ring.Failed, true);
  }
}

}  // namespace

TPieceRing::TPieceRing(TStream& input, const TPsdLayout& layout, const TFilmstripTail& tail, const TBandSizes& sizes,
                       const THandOverOptions& options)
    : State(OutOfMemoryAt([] { return std::make_unique<TPieceRingState>(); })) {
  TPieceRingState& ring = *State;
  ring.Input = &input;
  StartChannelReaders(layout, sizes, ring.Readers);
  ring.Tail = tail;
  ring.SamplesLeft = layout.Samples;
  ring.BandSamples = sizes.BandSamples;
  ring.HandOver.LongestSpinMicroseconds = std::max(0L, options.LongestSpinMicroseconds);
  for (TFilmstripPiece& piece : ring.Pieces) StartFilmstripPiece(piece, sizes);
  // Every piece is full but the last, which also holds the tail; a file without pixels is one
  // piece, the tail alone.
  const uint64_t pixelBytes = 4 * static_cast<uint64_t>(ring.SamplesLeft);
  const uint64_t pieceBytes = ring.Pieces[0].PixelBytes;
  ring.PieceCount = static_cast<size_t>(std::max<uint64_t>(1, (pixelBytes + pieceBytes - 1) / pieceBytes));
  if (ring.PieceCount == 1 || !options.AssembleAlongside) return;
  if (options.CurrentProcessor != nullptr && options.LeaveProcessor != nullptr) {
    ring.WriterProcessor = options.CurrentProcessor();
    ring.LeaveProcessor = options.LeaveProcessor;
  }
  try {
    ring.Assembler = std::thread(AssembleAhead, std::ref(ring));
  } catch (...) {
    // No second thread, for lack of memory or of threads: the writer assembles each piece.
  }
}

TPieceRing::~TPieceRing() {
  if (!State->Assembler.joinable()) return;
  Publish(State->HandOver, State->Stopped, true);
  State->Assembler.join();
}

void TPieceRing::WritePieces(TOutputStream& output) {
  TPieceRingState& ring = *State;
  const bool alongside = ring.Assembler.joinable();
  long spinMicroseconds = ring.HandOver.LongestSpinMicroseconds;
  for (size_t k = 0; k < ring.PieceCount; ++k) {
    TFilmstripPiece& piece = ring.Pieces[k % RingPieces];
    if (!alongside) {
      AssemblePiece(ring, piece);
      WriteFilmstripPiece(output, piece);
      continue;
    }
    WaitUntil(ring.HandOver, spinMicroseconds, [&] { return ring.Assembled.load() > k || ring.Failed.load(); });
    // Pieces are assembled in order: the failed one is this one, and those before it are written.
    if (ring.Assembled.load() <= k) std::rethrow_exception(ring.Failure);
    WriteFilmstripPiece(output, piece);
    Publish(ring.HandOver, ring.Written, k + 1);
  }
}

}  // namespace varnholt
