/*
 * Allocates the conversion's zeroed buffers, turning a failed heap allocation into EOutOfMemory at
 * the caller's place.
 */
#include "runtime/buffer.h"

#include <new>

#include "runtime/failure.h"

namespace varnholt {

TBuffer AllocateBuffer(size_t size, const char* file, int line) {
  try {
    return TBuffer(size);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(file, line);
  }
}

}  // namespace varnholt
