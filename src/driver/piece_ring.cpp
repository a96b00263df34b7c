#include "driver/piece_ring.h"

#include <algorithm>
#include <chrono>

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

// Lets the processor know that this thread only spins, so that it spends less on it.
inline void RelaxWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// Waits until `ready` holds: spinning for at most `spinMicroseconds`, then asleep on Changed. A
// spin that ends in sleep halves the next one and one that succeeds doubles it again, up to the
// ring's longest: a thread whose partner waits for a core busy with another program soon stops
// spending that core's time on spinning.
template <typename TReady>
void WaitUntil(TPieceRing& ring, long& spinMicroseconds, TReady ready) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline = TClock::now() + std::chrono::microseconds(spinMicroseconds);
  for (unsigned spins = 1; !ready(); ++spins) {
    if (spins % 64 == 0 && TClock::now() >= deadline) {
      spinMicroseconds /= 2;
      std::unique_lock<std::mutex> lock(ring.Lock);
      ring.Sleepers.fetch_add(1);
      ring.Changed.wait(lock, ready);
      ring.Sleepers.fetch_sub(1);
      return;
    }
    RelaxWhileSpinning();
  }
  spinMicroseconds = std::min(ring.LongestSpinMicroseconds, std::max(1L, 2 * spinMicroseconds));
}

// Sets one of the values the threads share and wakes the other thread if it sleeps. Every access
// is sequentially consistent: either the sleeper counts itself before this reads the count, and
// is woken, or it checks the value after this set it, and does not sleep.
template <typename T>
void Publish(TPieceRing& ring, std::atomic<T>& shared, T value) {
  shared.store(value);
  if (ring.Sleepers.load() == 0) return;
  // Taking the lock waits for a sleeper that has counted itself to be asleep on Changed.
  { const std::lock_guard<std::mutex> lock(ring.Lock); }
  ring.Changed.notify_all();
}

// The assembling thread: each piece as soon as the piece that had its buffer is written. Its
// failure ends it and is handed to the writer, which reports it: nothing leaves the thread.
void AssembleAhead(TPieceRing& ring) noexcept {
  long spinMicroseconds = ring.LongestSpinMicroseconds;
  try {
    for (size_t k = 0; k < ring.PieceCount; ++k) {
      WaitUntil(ring, spinMicroseconds, [&] { return ring.Stopped.load() || k - ring.Written.load() < RingPieces; });
      if (ring.Stopped.load()) return;
      AssemblePiece(ring.Source, ring.Pieces[k % RingPieces]);
      Publish(ring, ring.Assembled, k + 1);
    }
  } catch (...) {
    ring.Failure = std::current_exception();
    Publish(ring, ring.Failed, true);
  }
}

}  // namespace

TPieceRing::~TPieceRing() {
  if (!Assembler.joinable()) return;
  Publish(*this, Stopped, true);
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
  ring.LongestSpinMicroseconds = std::max(0L, sizes.LongestSpinMicroseconds);
  for (TFilmstripPiece& piece : ring.Pieces) StartFilmstripPiece(piece, sizes);
  // Every piece is full but the last, which also holds the tail; a file without pixels is one
  // piece, the tail alone.
  const uint64_t pixelBytes = 4 * static_cast<uint64_t>(source.SamplesLeft);
  const uint64_t pieceBytes = ring.Pieces[0].PixelBytes;
  ring.PieceCount = static_cast<size_t>(std::max<uint64_t>(1, (pixelBytes + pieceBytes - 1) / pieceBytes));
  if (ring.PieceCount == 1 || !sizes.AssembleAlongside) return;
  try {
    ring.Assembler = std::thread(AssembleAhead, std::ref(ring));
  } catch (...) {
    // No second thread, for lack of memory or of threads: the writer assembles each piece.
  }
}

void WritePieces(TPieceRing& ring, TOutputStream& output) {
  const bool alongside = ring.Assembler.joinable();
  long spinMicroseconds = ring.LongestSpinMicroseconds;
  for (size_t k = 0; k < ring.PieceCount; ++k) {
    TFilmstripPiece& piece = ring.Pieces[k % RingPieces];
    if (!alongside) {
      AssemblePiece(ring.Source, piece);
      WriteFilmstripPiece(output, piece);
      continue;
    }
    WaitUntil(ring, spinMicroseconds, [&] { return ring.Assembled.load() > k || ring.Failed.load(); });
    // Pieces are assembled in order: the failed one is this one, and those before it are written.
    if (ring.Assembled.load() <= k) std::rethrow_exception(ring.Failure);
    WriteFilmstripPiece(output, piece);
    Publish(ring, ring.Written, k + 1);
  }
}

}  // namespace varnholt
