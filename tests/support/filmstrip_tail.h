// The 36-byte Filmstrip tail, spelled out field by field: what every test expects behind the pixels.
#pragma once

#include <cstdint>

#include "support/psd_writer.h"

namespace varnholt::fixtures {

// `pixels` followed by the tail: "Rand", the frame count, 4 reserved bytes, the width, frame
// height, leading and frames per second, 16 reserved bytes; every number big-endian, reserved
// bytes zero.
Bytes WithFilmstripTail(Bytes pixels, uint32_t frameCount, uint16_t width, uint16_t frameHeight, uint16_t leading,
                        uint16_t framesPerSecond);

// The tail alone.
inline Bytes FilmstripTail(uint32_t frameCount, uint16_t width, uint16_t frameHeight, uint16_t leading,
                           uint16_t framesPerSecond) {
  return WithFilmstripTail({}, frameCount, width, frameHeight, leading, framesPerSecond);
}

}  // namespace varnholt::fixtures
