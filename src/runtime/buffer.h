// The conversion's buffers, of the sizes TBandSizes gives: from the heap, zeroed, each owned by
// the record that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnholt {

using TBuffer = std::vector<uint8_t>;

// A buffer of `size` zero bytes, or EOutOfMemory "Out of memory" with the caller's address when
// memory runs short.
TBuffer AllocateBuffer(size_t size, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace varnholt
