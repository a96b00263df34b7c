// The Filmstrip file: Rows x Columns pixels of 4 bytes (red, green, blue, alpha), top row first,
// and behind them the 36-byte tail that says how the strip is cut into frames.
#pragma once

#include <cstdint>

namespace varnholt {

#pragma pack(push, 1)
// The tail record in its file form: every number big-endian.
struct TFilmstripTail {
  char Signature[4];     // "Rand"
  uint32_t FrameCount;   // whole frame slots in the strip: Rows / (FrameHeight + Leading)
  uint16_t Reserved1;
  uint16_t Reserved2;
  uint16_t Width;            // Columns modulo 65536
  uint16_t FrameHeight;      // rows of one frame
  uint16_t Leading;          // rows between one frame and the next
  uint16_t FramesPerSecond;
  uint8_t Reserved3[16];
};
#pragma pack(pop)
static_assert(sizeof(TFilmstripTail) == 36, "TFilmstripTail must match the file's 36 bytes");

}  // namespace varnholt
