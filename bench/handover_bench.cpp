// What handing pieces from one thread to another costs the thread that writes them. Writes 256 MiB
// to a file in pieces of 256 KiB, five ways, alternating, and prints the medians of the wall-clock
// time, of the time spent inside write() and of the time the writer spends waiting for pieces and
// handing them back:
//   own, hot           one piece filled once and written again and again (the floors' way)
//   own, filled        the writing thread fills each piece just before it writes it
//   handed over        a second thread fills the pieces into a ring of three, as a conversion does,
//                      and the writer writes each once it is filled and wakes the filler
//   handed, copied     as handed over, but the writer first copies the piece into a buffer of its
//                      own: whether write() takes bytes from its own cache faster
//   ring 8, wake at 4  as handed over, with a ring of eight whose filler, once it finds the ring
//                      full, sleeps until four pieces are written: one wake for four pieces
// Also how often the writer found its next piece not yet filled. Every file is deleted right after
// it is closed, and the file systems are synced before each way.
//   handover_bench OUTPUT [REPETITIONS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "floor_output.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t PieceBytes = size_t{1} << 18;
constexpr size_t TotalBytes = size_t{1} << 28;
constexpr size_t PieceCount = TotalBytes / PieceBytes;
constexpr size_t MostRingPieces = 8;

// How pieces pass from the filling thread to the writer: a ring of `Pieces`; a filler that finds
// the ring full sleeps until `WakeAtFree` pieces of it are written.
struct TRingShape {
  size_t Pieces = 0;
  size_t WakeAtFree = 0;
  bool Copy = false;  // the writer copies each piece into a buffer of its own before writing it
};

struct TWay {
  const char* Name;
  TRingShape Ring;  // no pieces: the writer fills its own
  bool FillEach;    // the writer's own piece is filled again before each write
};

constexpr TWay Ways[] = {
    {"own, hot", {}, false},
    {"own, filled", {}, true},
    {"handed over", {3, 1, false}, false},
    {"handed, copied", {3, 1, true}, false},
    {"ring 8, wake at 4", {8, 4, false}, false},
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

// Piece k is filled into Pieces[k % shape.Pieces] once piece k - shape.Pieces is written.
struct TRing {
  std::vector<unsigned char> Pieces[MostRingPieces];
  std::mutex Lock;
  std::condition_variable Changed;
  size_t Filled = 0;
  size_t Written = 0;
};

bool WriteHandedOver(int output, const TRingShape& shape, TTimes& times) {
  TRing ring;
  for (size_t i = 0; i < shape.Pieces; ++i) ring.Pieces[i].resize(PieceBytes);
  std::thread filler([&] {
    for (size_t k = 0; k < PieceCount; ++k) {
      {
        std::unique_lock<std::mutex> lock(ring.Lock);
        if (k - ring.Written >= shape.Pieces)
          ring.Changed.wait(lock, [&] { return k - ring.Written <= shape.Pieces - shape.WakeAtFree; });
      }
      FillPiece(ring.Pieces[k % shape.Pieces].data(), k);
      {
        const std::lock_guard<std::mutex> lock(ring.Lock);
        ring.Filled = k + 1;
      }
      ring.Changed.notify_all();
    }
  });
  std::vector<unsigned char> own(PieceBytes);
  bool wrote = true;
  for (size_t k = 0; k < PieceCount; ++k) {
    TClock::time_point start = TClock::now();
    {
      std::unique_lock<std::mutex> lock(ring.Lock);
      if (ring.Filled <= k) ++times.Waits;
      ring.Changed.wait(lock, [&] { return ring.Filled > k; });
    }
    times.Handover += SecondsSince(start);
    const unsigned char* piece = ring.Pieces[k % shape.Pieces].data();
    if (shape.Copy) {
      std::memcpy(own.data(), piece, PieceBytes);
      piece = own.data();
    }
    start = TClock::now();
    // A failed write still hands the piece back, so that the filler ends.
    wrote = WriteAll(output, piece, PieceBytes) && wrote;
    times.Write += SecondsSince(start);
    start = TClock::now();
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(ring.Lock);
      ring.Written = k + 1;
      wake = ring.Filled - ring.Written == shape.Pieces - shape.WakeAtFree;
    }
    if (wake) ring.Changed.notify_all();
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
  if (way.Ring.Pieces > 0) {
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
