// The Filmstrip file: Rows x Columns pixels of 4 bytes (red, green, blue, alpha), top row first,
// and behind them the 36-byte tail that says how the strip is cut into frames.
#pragma once

#include <cstdint>

#include "common/byte_order.h"

namespace varnholt {

// The tail record in its file form: numbers are big-endian fields.
struct TFilmstripTail {
  char Signature[4];                // "Rand"
  TBigEndian<uint32_t> FrameCount;  // whole frame slots in the strip: Rows / (FrameHeight + Leading)
  TBigEndian<uint16_t> Reserved1;
  TBigEndian<uint16_t> Reserved2;
  TBigEndian<uint16_t> Width;        // Columns modulo 65536
  TBigEndian<uint16_t> FrameHeight;  // rows of one frame
  TBigEndian<uint16_t> Leading;      // rows between one frame and the next
  TBigEndian<uint16_t> FramesPerSecond;
  uint8_t Reserved3[16];
};
static_assert(sizeof(TFilmstripTail) == 36, "TFilmstripTail must match the file's 36 bytes");

// Rows of one frame's slot, the frame and the leading below it: added in 32 bits, so that 65535 + 1
// is 65536, not 0.
inline uint32_t FrameSlotRows(uint16_t frameHeight, uint16_t leading) { return uint32_t{frameHeight} + leading; }

}  // namespace varnholt
