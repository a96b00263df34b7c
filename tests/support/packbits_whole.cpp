/*
 * Drives the part-by-part PackBits decoder over a whole block in one call, starting from fresh
 * decoder state.
 */
#include "support/packbits_whole.h"

#include "psd/packbits.h"

namespace varnholt::fixtures {

size_t DecodePackBitsWhole(const uint8_t* source, uint8_t* destination, int32_t sourceCount, int32_t capacity) {
  // Checked before the casts, which would turn a negative count into a huge size_t.
  if (sourceCount <= 0 || capacity <= 0) return 0;
  TPackBitsDecoder decoder = StartPackBits(sourceCount);
  size_t taken = 0;
  return DecodePackBits(decoder, source, static_cast<size_t>(sourceCount), destination, static_cast<size_t>(capacity),
                        taken);
}

}  // namespace varnholt::fixtures
