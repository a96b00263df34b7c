// The sizes of the pieces a conversion works in. A band's four channels and its pixels (256 KiB)
// stay in a core's second-level cache from the read or the decoding to the interleave; a raw
// channel is read a band at a time, straight into the place its samples are handed out from; a
// piece of 256 KiB is written while the next ones are assembled. Measured against bands of
// 256 Ki samples, reads and pieces of 1 MiB, they cut the time of an 8192 x 8192 sheet by 10 to
// 20 percent, raw or RLE, on one core or two.
#pragma once

#include <cstddef>

namespace varnholt {

// Tests set them small, to cut packets, rows and channel ends at every place.
struct TBandSizes {
  size_t BandSamples = size_t{1} << 15;  // samples of one channel per band
  size_t ReadBytes = size_t{1} << 15;    // bytes of one channel read at a time
  size_t WriteBytes = size_t{1} << 18;   // output bytes written at a time, at least
  // Whether a second thread assembles the pieces while the first writes them. On one processor
  // the two would only take turns, handing each piece over through the scheduler: the writer
  // assembling each piece just before it writes it measured 7 to 10 percent less processor time.
  bool AssembleAlongside = true;
  // How long, at most, either thread waits for the other spinning before it sleeps (tests set 0:
  // every wait sleeps). Up to 50 microseconds brought conversions with two cores from 1.05 to 1.19
  // times the pipe floor to 0.93 to 1.10, on a 2-core virtual machine.
  long LongestSpinMicroseconds = 50;
  // The host's, where it can place threads (none in tests): the processor the writing thread runs
  // on, and a move of the assembling thread off it at its start. The system places a new thread by
  // its processors' recent load, on a virtual machine often on the processor of the thread that
  // starts it, and there the two only take turns: a third of the two-core conversions of a strip
  // on a 2-core virtual machine took 1.5 times as long, none once moved.
  int (*CurrentProcessor)() = nullptr;
  void (*LeaveProcessor)(int processor) = nullptr;
};

}  // namespace varnholt
