// Byte order: every number in a PSD and in a Filmstrip file is big-endian. Numbers are read from
// the file's bytes with BigEndianNumber, whatever their width, and stored into the Filmstrip's
// tail with SwapWord and SwapLong, which assume a little-endian host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnholt {

static_assert(std::endian::native == std::endian::little, "the byte-order helpers assume a little-endian host");

// The big-endian number held in the `count` bytes (1 to 8) at `bytes`.
constexpr uint64_t BigEndianNumber(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// The value of a field that was read raw from the file, in host order.
template <typename T>
T FromBigEndian(T stored) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &stored, sizeof(T));
  return static_cast<T>(BigEndianNumber(bytes, sizeof(T)));
}

inline uint16_t SwapWord(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

inline uint32_t SwapLong(uint32_t value) {
  return (value << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

}  // namespace varnholt
