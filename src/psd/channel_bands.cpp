#include "psd/channel_bands.h"

#include <algorithm>
#include <cstring>

namespace varnholt {

namespace {

// Reads the next piece of the channel's bytes ahead; false when there is none to read. A raw
// channel ends where the file ends; a PackBits block is as long as its row counts say, and the
// bytes that the file no longer holds are zeros, decoded like any others.
bool ReadAheadChannel(TStream& input, TChannelReader& reader) {
  const size_t want =
      static_cast<size_t>(std::min<int64_t>(reader.UnreadBytes, static_cast<int64_t>(reader.ReadAhead.size())));
  if (want == 0 || (reader.FileEnded && !reader.Packed)) return false;
  const int32_t wanted = static_cast<int32_t>(want);
  const int32_t got = reader.FileEnded ? 0 : input.ReadAt(reader.NextOffset, reader.ReadAhead.data(), wanted);
  if (got < wanted) reader.FileEnded = true;
  const size_t delivered = reader.Packed ? want : static_cast<size_t>(got);
  if (reader.Packed) std::memset(reader.ReadAhead.data() + got, 0, want - static_cast<size_t>(got));
  reader.NextOffset += static_cast<int64_t>(delivered);
  reader.UnreadBytes -= static_cast<int64_t>(delivered);
  reader.ReadAheadStart = 0;
  reader.ReadAheadEnd = delivered;
  return delivered > 0;
}

size_t BytesAtHand(const TChannelReader& reader) { return reader.ReadAheadEnd - reader.ReadAheadStart; }

// The next `count` samples of the reader's channel, or where it has none those of `previousBand`
// (zeros when it is null).
const uint8_t* ReadChannelBand(TStream& input, TChannelReader& reader, size_t count, const uint8_t* previousBand) {
  uint8_t* const band = reader.Band.data();
  const uint8_t* atHand = reader.ReadAhead.data();
  size_t filled = 0;
  if (!reader.Packed) {
    // Raw samples that are wholly at hand are handed out where they were read.
    if (BytesAtHand(reader) == 0) ReadAheadChannel(input, reader);
    if (BytesAtHand(reader) >= count) {
      reader.ReadAheadStart += count;
      return atHand + reader.ReadAheadStart - count;
    }
    while (filled < count && (BytesAtHand(reader) > 0 || ReadAheadChannel(input, reader))) {
      const size_t take = std::min(BytesAtHand(reader), count - filled);
      std::memcpy(band + filled, atHand + reader.ReadAheadStart, take);
      reader.ReadAheadStart += take;
      filled += take;
    }
  } else {
    while (filled < count && !PackBitsFinished(reader.Decoder)) {
      // A run in hand produces without source; anything else needs block bytes, which the
      // decoder has (it is not finished), so the read ahead finds some.
      if (BytesAtHand(reader) == 0 && reader.Decoder.Pending != TPackBitsDecoder::Run) ReadAheadChannel(input, reader);
      size_t taken = 0;
      const size_t produced = DecodePackBits(reader.Decoder, atHand + reader.ReadAheadStart, BytesAtHand(reader),
                                             band + filled, count - filled, taken);
      reader.ReadAheadStart += taken;
      filled += produced;
      if (produced == 0 && taken == 0) break;  // nothing moves: never spin
    }
  }
  // Past the channel's last sample the previous channel's samples are repeated, or zeros for
  // channel 0.
  if (filled < count) {
    if (previousBand != nullptr) {
      std::memcpy(band + filled, previousBand + filled, count - filled);
    } else {
      std::memset(band + filled, 0, count - filled);
    }
  }
  return band;
}

}  // namespace

void StartChannelReaders(const TPsdLayout& layout, const TBandSizes& sizes, TChannelReaders& readers) {
  int64_t offset = layout.DataStart;
  for (size_t c = 0; c < 4; ++c) {
    TChannelReader& reader = readers[c];
    reader = TChannelReader{};
    reader.Packed = layout.Compression == PackBitsData;
    // Raw channels follow each other at Rows x Columns bytes; a block follows the one before.
    const int64_t length = reader.Packed ? layout.CompressedLengths[c] : layout.Samples;
    reader.NextOffset = offset;
    reader.UnreadBytes = length;
    offset += length;
    if (reader.Packed) reader.Decoder = StartPackBits(length);
    // At least one byte each, so that every buffer has an address.
    reader.ReadAhead =
        AllocateBuffer(static_cast<size_t>(std::clamp<int64_t>(length, 1, static_cast<int64_t>(sizes.ReadBytes))));
    reader.Band = AllocateBuffer(
        static_cast<size_t>(std::clamp<int64_t>(layout.Samples, 1, static_cast<int64_t>(sizes.BandSamples))));
  }
}

void ReadChannelBands(TStream& input, TChannelReaders& readers, size_t count, const uint8_t* (&bands)[4]) {
  for (size_t c = 0; c < 4; ++c) bands[c] = ReadChannelBand(input, readers[c], count, c == 0 ? nullptr : bands[c - 1]);
}

}  // namespace varnholt
