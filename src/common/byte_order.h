// Byte order: every number in a PSD and in a Filmstrip file is big-endian. Numbers are read from
// the file's bytes with BigEndianNumber, whatever their width; a record in its file form holds
// its numbers as TBigEndian fields, whose bytes are the file's on any host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt {

// The big-endian number held in the `count` bytes (1 to 8) at `bytes`.
constexpr uint64_t BigEndianNumber(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// A number of a record in its file form: the bytes are the file's, most significant first, and
// the value is read and set in host order. Built of bytes alone, so a record of them needs no
// packing and has the same layout on every host.
template <typename T>
struct TBigEndian {
  uint8_t Bytes[sizeof(T)];

  constexpr operator T() const { return static_cast<T>(BigEndianNumber(Bytes, sizeof(T))); }
  constexpr TBigEndian& operator=(T value) {
    for (size_t i = sizeof(T); i-- > 0; value = static_cast<T>(value >> 8)) Bytes[i] = static_cast<uint8_t>(value);
    return *this;
  }
};

}  // namespace varnholt
