#include "driver/piece_ring.h"

#include <algorithm>

namespace varnholt {

namespace {

// Fills an empty piece with whole bands, as many as it holds or as are left, and puts the tail
// behind the file's last band.
void AssemblePiece(TPieceSource& source, TFilmstripPiece& piece) {
  while (source.SamplesLeft > 0) {
    const size_t count = static_cast<size_t>(std::min(source.SamplesLeft, static_cast<int64_t>(source.BandSamples)));
    if (!PieceHoldsBand(piece, count)) return;
    const uint8_t* bands[4];
    ReadChannelBands(*source.Input, source.Readers, count, bands);
    AppendBand(piece, bands, count);
    source.SamplesLeft -= static_cast<int64_t>(count);
  }
  AppendTail(piece, source.Tail);
}

// The assembling thread: each piece as soon as the piece that had its buffer is written. Its
// failure ends it and is handed to the writer, which reports it: nothing leaves the thread.
void AssembleAhead(TPieceRing& ring) noexcept {
  if (ring.WriterProcessor >= 0) ring.LeaveProcessor(ring.WriterProcessor);
  long spinMicroseconds = ring.HandOver.LongestSpinMicroseconds;
  try {
    for (size_t k = 0; k < ring.PieceCount; ++k) {
      WaitUntil(ring.HandOver, spinMicroseconds,
                [&] { return ring.Stopped.load() || k - ring.Written.load() < RingPieces; });
      if (ring.Stopped.load()) return;
      AssemblePiece(ring.Source, ring.Pieces[k % RingPieces]);
      Publish(ring.HandOver, ring.Assembled, k + 1);
    }
  } catch (...) {
    ring.Failure = std::current_exception();
    Publish(ring.HandOver, ring.Failed, true);
  }
}

}  // namespace

TPieceRing::~TPieceRing() {
  if (!Assembler.joinable()) return;
  Publish(HandOver, Stopped, true);
  Assembler.join();
}

void StartPieceRing(TPieceRing& ring, TStream& input, const TPsdLayout& layout, const TFilmstripTail& tail,
                    const TBandSizes& sizes) {
  TPieceSource& source = ring.Source;
  source.Input = &input;
  StartChannelReaders(layout, sizes, source.Readers);
  source.Tail = tail;
  source.SamplesLeft = layout.Samples;
  source.BandSamples = sizes.BandSamples;
  ring.HandOver.LongestSpinMicroseconds = std::max(0L, sizes.LongestSpinMicroseconds);
  for (TFilmstripPiece& piece : ring.Pieces) StartFilmstripPiece(piece, sizes);
  // Every piece is full but the last, which also holds the tail; a file without pixels is one
  // piece, the tail alone.
  const uint64_t pixelBytes = 4 * static_cast<uint64_t>(source.SamplesLeft);
  const uint64_t pieceBytes = ring.Pieces[0].PixelBytes;
  ring.PieceCount = static_cast<size_t>(std::max<uint64_t>(1, (pixelBytes + pieceBytes - 1) / pieceBytes));
  if (ring.PieceCount == 1 || !sizes.AssembleAlongside) return;
  if (sizes.CurrentProcessor != nullptr && sizes.LeaveProcessor != nullptr) {
    ring.WriterProcessor = sizes.CurrentProcessor();
    ring.LeaveProcessor = sizes.LeaveProcessor;
  }
  try {
    ring.Assembler = std::thread(AssembleAhead, std::ref(ring));
  } catch (...) {
    // No second thread, for lack of memory or of threads: the writer assembles each piece.
  }
}

void WritePieces(TPieceRing& ring, TOutputStream& output) {
  const bool alongside = ring.Assembler.joinable();
  long spinMicroseconds = ring.HandOver.LongestSpinMicroseconds;
  for (size_t k = 0; k < ring.PieceCount; ++k) {
    TFilmstripPiece& piece = ring.Pieces[k % RingPieces];
    if (!alongside) {
      AssemblePiece(ring.Source, piece);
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
