// What handing pieces from one thread to another costs the thread that writes them. Writes 256 MiB
// to a file in pieces of 256 KiB, five ways, alternating, and prints the medians of the wall-clock
// time, of the time spent inside write() and of the time the writer spends waiting for pieces and
// handing them back:
//   own, hot           one piece filled once and written again and again (the floors' way)
//   own, filled        the writing thread fills each piece just before it writes it
//   handed over        a second thread fills the pieces into a ring of three, and the writer
//                      writes each once it is filled; each thread waits for the other as a
//                      conversion does (THandOver), spinning a while first
//   handed, sleeping   as handed over, but every wait sleeps at once and is woken: what a
//                      conversion did before it spun
//   handed, copied     as handed over, but the writer first copies the piece into a buffer of its
//                      own: whether write() takes bytes from its own cache faster
// Also how often the writer found its next piece not yet filled. Every file is deleted right after
// it is closed, and the file systems are synced before each way.
//   handover_bench OUTPUT [REPETITIONS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "driver/hand_over.h"
#include "driver/piece_ring.h"
#include "floor_output.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t PieceBytes = size_t{1} << 18;
constexpr size_t TotalBytes = size_t{1} << 28;
constexpr size_t PieceCount = TotalBytes / PieceBytes;
constexpr size_t RingPieces = 3;
constexpr long ConversionSpin = varnholt::THandOverOptions{}.LongestSpinMicroseconds;

// How pieces pass from the filling thread to the writer, if they do.
struct TRingShape {
  bool HandedOver = false;
  long SpinMicroseconds = 0;  // the longest spin of either thread before it sleeps
  bool Copy = false;          // the writer copies each piece into a buffer of its own before writing it
};

struct TWay {
  const char* Name;
  TRingShape Ring;  // not handed over: the writer fills its own
  bool FillEach;    // the writer's own piece is filled again before each write
};

constexpr TWay Ways[] = {
    {"own, hot", {}, false},
    {"own, filled", {}, true},
    {"handed over", {true, ConversionSpin, false}, false},
    {"handed, sleeping", {true, 0, false}, false},
    {"handed, copied", {true, ConversionSpin, true}, false},
};

struct TTimes {
  double Wall = 0;      // seconds, open to close
  double Write = 0;     // seconds inside write()
  double Handover = 0;  // seconds the writer spends waiting for pieces and handing them back
  double Waits = 0;     // times the writer found its next piece not yet filled
};

// Each piece gets bytes of its own, so that no fill is a copy of the one before.
void FillPiece(unsigned char* piece, size_t k) { std::memset(piece, static_cast<int>(k * 37 + 1) & 0xff, PieceBytes); }

double SecondsSince(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

// Piece k is filled into Pieces[k % RingPieces] once piece k - RingPieces is written.
struct TRing {
  std::vector<unsigned char> Pieces[RingPieces];
  varnholt::THandOver HandOver;
  std::atomic<size_t> Filled{0};
  std::atomic<size_t> Written{0};
};

bool WriteHandedOver(int output, const TRingShape& shape, TTimes& times) {
  TRing ring;
  ring.HandOver.LongestSpinMicroseconds = shape.SpinMicroseconds;
  for (std::vector<unsigned char>& piece : ring.Pieces) piece.resize(PieceBytes);
  std::thread filler([&] {
    long spin = shape.SpinMicroseconds;
    for (size_t k = 0; k < PieceCount; ++k) {
      varnholt::WaitUntil(ring.HandOver, spin, [&] { return k - ring.Written.load() < RingPieces; });
      FillPiece(ring.Pieces[k % RingPieces].data(), k);
      varnholt::Publish(ring.HandOver, ring.Filled, k + 1);
    }
  });
  std::vector<unsigned char> own(PieceBytes);
  bool wrote = true;
  long spin = shape.SpinMicroseconds;
  for (size_t k = 0; k < PieceCount; ++k) {
    TClock::time_point start = TClock::now();
    if (ring.Filled.load() <= k) ++times.Waits;
    varnholt::WaitUntil(ring.HandOver, spin, [&] { return ring.Filled.load() > k; });
    times.Handover += SecondsSince(start);
    const unsigned char* piece = ring.Pieces[k % RingPieces].data();
    if (shape.Copy) {
      std::memcpy(own.data(), piece, PieceBytes);
      piece = own.data();
    }
    start = TClock::now();
    // A failed write still hands the piece back, so that the filler ends.
    wrote = WriteAll(output, piece, PieceBytes) && wrote;
    times.Write += SecondsSince(start);
    start = TClock::now();
    varnholt::Publish(ring.HandOver, ring.Written, k + 1);
    times.Handover += SecondsSince(start);
  }
  filler.join();
  return wrote;
}

bool Run(const TWay& way, const char* path, TTimes& times) {
  sync();
  const TClock::time_point opened = TClock::now();
  const int output = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) return false;
  bool wrote = true;
  if (way.Ring.HandedOver) {
    wrote = WriteHandedOver(output, way.Ring, times);
  } else {
    std::vector<unsigned char> piece(PieceBytes);
    FillPiece(piece.data(), 0);
    for (size_t k = 0; k < PieceCount && wrote; ++k) {
      if (way.FillEach) FillPiece(piece.data(), k);
      const TClock::time_point start = TClock::now();
      wrote = WriteAll(output, piece.data(), PieceBytes);
      times.Write += SecondsSince(start);
    }
  }
  const bool closed = close(output) == 0;
  times.Wall = SecondsSince(opened);
  unlink(path);
  return wrote && closed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: handover_bench OUTPUT [REPETITIONS]\n");
    return 2;
  }
  const int repetitions = argc == 3 ? std::atoi(argv[2]) : 9;
  if (repetitions < 1) return 2;
  constexpr size_t WayCount = std::size(Ways);
  std::vector<TTimes> runs[WayCount];
  for (int r = 0; r < repetitions; ++r) {
    // Each repetition starts with another way, so that no way always follows the same one.
    for (size_t i = 0; i < WayCount; ++i) {
      const size_t w = (i + static_cast<size_t>(r)) % WayCount;
      TTimes times;
      if (!Run(Ways[w], argv[1], times)) {
        std::fprintf(stderr, "handover_bench: cannot write %s\n", argv[1]);
        return 1;
      }
      runs[w].push_back(times);
    }
  }
  const auto median = [&](size_t w, double TTimes::*field) {
    std::vector<double> values;
    for (const TTimes& times : runs[w]) values.push_back(times.*field);
    return Median(values);
  };
  const double hotWall = median(0, &TTimes::Wall);
  const double hotWrite = median(0, &TTimes::Write);
  std::printf("%zu MiB in pieces of %zu KiB, medians of %d\n", TotalBytes >> 20, PieceBytes >> 10, repetitions);
  std::printf("%-20s%8s%9s%12s%10s%11s%7s\n", "way", "wall s", "write s", "handover s", "wall/hot", "write/hot",
              "waits");
  for (size_t w = 0; w < WayCount; ++w) {
    const double wall = median(w, &TTimes::Wall);
    const double write = median(w, &TTimes::Write);
    std::printf("%-20s%8.3f%9.3f%12.3f%10.2f%11.2f%7.0f\n", Ways[w].Name, wall, write, median(w, &TTimes::Handover),
                wall / hotWall, write / hotWrite, median(w, &TTimes::Waits));
  }
  return 0;
}
