// What the streaming floor programs share: their 1 MiB buffer and a write of every byte given.
#pragma once

#include <unistd.h>

#include <cstddef>

constexpr size_t FloorBufferBytes = size_t{1} << 20;

inline bool WriteAll(int output, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(output, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}
