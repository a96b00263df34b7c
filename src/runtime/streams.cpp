// The input stream's position.
#include "runtime/streams.h"

#include <limits>

namespace varnholt {

int32_t TStream::Read(void* destination, int32_t count) {
  const int32_t copied = ReadAt(Offset, destination, count);
  Offset += copied;
  return copied;
}

void TStream::SeekFromCurrent(int64_t offset) noexcept {
  constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
  // The position is never negative, so adding a negative offset cannot overflow; a move below zero
  // is dropped.
  if (offset < 0 && Offset + offset < 0) return;
  // Checks against Largest - Offset before adding: Offset 10 plus Largest clamps to Largest
  // instead of overflowing.
  Offset = offset > Largest - Offset ? Largest : Offset + offset;
}

}  // namespace varnholt
