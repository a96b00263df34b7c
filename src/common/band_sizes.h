// The sizes of the pieces a conversion works in. A band's four channels and its pixels stay in a
// core's second-level cache from the read or the decoding to the interleave; a raw channel is
// read a band at a time, straight into the place its samples are handed out from; a piece is
// written while the next ones are assembled.
#pragma once

#include <cstddef>

namespace varnholt {

// Tests set them small, to cut packets, rows and channel ends at every place.
struct TBandSizes {
  size_t BandSamples = size_t{1} << 15;  // samples of one channel per band
  size_t ReadBytes = size_t{1} << 15;    // bytes of one channel read at a time
  size_t WriteBytes = size_t{1} << 18;   // output bytes written at a time, at least
};

}  // namespace varnholt
