// The Filmstrip is assembled and written in pieces of at least the write size. One thread
// assembles them (reads the channels, decodes and interleaves them) while the other writes them,
// through a ring of a few pieces. For a file of one piece, on one processor, or where the system
// gives no second thread, the writing thread assembles each piece itself just before writing it.
#pragma once

#include <memory>

#include "common/band_sizes.h"
#include "filmstrip/filmstrip_format.h"
#include "psd/psd_layout.h"
#include "runtime/streams.h"

namespace varnholt {

// How the pieces pass from the thread that assembles them to the one that writes them.
struct THandOverOptions {
  // A second thread assembles while the first writes. On one processor the two would only take turns.
  bool AssembleAlongside = true;
  // How long, at most, either thread spins waiting for the other before it sleeps; 0: every wait sleeps.
  long LongestSpinMicroseconds = 50;
  // The host's placement of threads (none in tests): the writer's processor, and a move of the
  // assembling thread off it, as a system that starts it there would have the two take turns.
  int (*CurrentProcessor)() = nullptr;
  void (*LeaveProcessor)(int processor) = nullptr;
};

struct TPieceRingState;

// Piece k is assembled once piece k - 3 is written, and written once it is assembled: the same
// bytes in the same order whichever thread assembles. A failure while assembling piece k (a read
// of the document that fails) reaches the writer, which writes the pieces before k and then
// raises it: the same file and the same report whichever thread assembled.
class TPieceRing {
 public:
  // Prepares the channel readers, allocates the pieces (EOutOfMemory when memory runs short) and,
  // for a file of several pieces where the options ask for it, starts the assembling thread.
  // Reading ahead changes no file, so this can all happen before the output is created.
  TPieceRing(TStream& input, const TPsdLayout& layout, const TFilmstripTail& tail, const TBandSizes& sizes,
             const THandOverOptions& options);
  // Stops the assembling thread and waits for it, on every way out of a conversion.
  ~TPieceRing();

  // Writes every piece in order, each once it is assembled; EWriteError when the file takes fewer
  // bytes, and the assembling thread's failure once the pieces before it are written.
  void WritePieces(TOutputStream& output);

 private:
  std::unique_ptr<TPieceRingState> State;
};

}  // namespace varnholt
