// A whole PackBits block decoded in one call, for the tests and the fuzzers: the program itself
// always decodes a block in parts, band by band.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt::fixtures {

// Expands sourceCount PackBits bytes into at most capacity bytes from the start of destination.
// Nothing is read at or past sourceCount, nothing written at or past capacity, and destination
// bytes that decoding does not reach keep their values. Counts of 0 and below decode nothing.
// Returns the bytes written.
size_t DecodePackBitsWhole(const uint8_t* source, uint8_t* destination, int32_t sourceCount, int32_t capacity);

}  // namespace varnholt::fixtures
