/*
 * Appends the 36-byte tail after the pixel bytes: four tag bytes, a frame count, four zero bytes,
 * four 16-bit fields, then sixteen zero bytes.
 */
#include "support/filmstrip_tail.h"

namespace varnholt::fixtures {

Bytes WithFilmstripTail(Bytes pixels, uint32_t frameCount, uint16_t width, uint16_t frameHeight, uint16_t leading,
                        uint16_t framesPerSecond) {
  pixels.insert(pixels.end(), {'R', 'a', 'n', 'd'});
  AppendLong(pixels, frameCount);
  AppendLong(pixels, 0);
  for (const uint16_t field : {width, frameHeight, leading, framesPerSecond}) AppendWord(pixels, field);
  pixels.insert(pixels.end(), 16, 0);
  return pixels;
}

}  // namespace varnholt::fixtures
