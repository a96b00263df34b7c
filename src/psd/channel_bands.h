// The samples of channels 0 to 3, handed out band by band: each channel is read from its own place
// in the file, raw or through a PackBits decoder that keeps its state from one band to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/band_sizes.h"
#include "psd/packbits.h"
#include "psd/psd_layout.h"
#include "runtime/buffer.h"
#include "runtime/streams.h"

namespace varnholt {

// One channel's reading: the file bytes read ahead of the samples handed out, the decoder's
// state, and the band assembled where the bytes at hand do not make it whole.
struct TChannelReader {
  bool Packed = false;      // PackBits; raw otherwise
  int64_t NextOffset = 0;   // the file offset of the next byte to read ahead
  int64_t UnreadBytes = 0;  // bytes of the channel's data (or block) not yet read ahead
  bool FileEnded = false;   // a read came back short: the file holds nothing more here
  TPackBitsDecoder Decoder;
  TBuffer ReadAhead;
  size_t ReadAheadStart = 0;  // the bytes at hand: ReadAheadStart to ReadAheadEnd
  size_t ReadAheadEnd = 0;
  TBuffer Band;
};

using TChannelReaders = TChannelReader[4];

// Prepares the four readers and allocates their buffers; EOutOfMemory when memory runs short.
void StartChannelReaders(const TPsdLayout& layout, const TBandSizes& sizes, TChannelReaders& readers);

// The next `count` samples of each of channels 0 to 3, in `bands`; they stay valid until the next
// call. Where a channel has no sample for a place (a raw channel that the file ends inside, or a
// PackBits block that ends before the channel does), the sample is that of the channel before it
// at that place, or 0 for channel 0: the program has always filled them so, and stored films match.
void ReadChannelBands(TStream& input, TChannelReaders& readers, size_t count, const uint8_t* (&bands)[4]);

}  // namespace varnholt
