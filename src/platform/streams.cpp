// The conversion's buffers, and the input stream's position.
#include "platform/platform.h"

namespace varnholt {

// Turns a failed allocation into RaiseOutOfMemory, reported with the caller's file and line.
TBuffer AllocateBuffer(size_t size, const char* file, int line) {
  try {
    return TBuffer(size);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(file, line);
  }
}

int32_t TStream::Read(void* destination, int32_t count) {
  // Advances only by the bytes actually copied, so a short read leaves the position where the data
  // ended.
  const int32_t copied = ReadAt(Offset, destination, count);
  Offset += copied;
  return copied;
}

void TStream::SeekFromCurrent(int64_t offset) noexcept {
  // A backward move that would go before offset 0 is ignored, and the position stays as it was.
  if (offset < 0 && Offset + offset < 0) return;
  // A forward move saturates instead of overflowing: from Offset 10, moving INT64_MAX - 5 gives
  // INT64_MAX.
  Offset = offset > INT64_MAX - Offset ? INT64_MAX : Offset + offset;
}

}  // namespace varnholt
