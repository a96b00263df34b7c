#include <gtest/gtest.h>

#include <vector>

#include "common/byte_order.h"

namespace varnholt {
namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes StoredBytes(const TBigEndian<T>& field) {
  return Bytes(field.Bytes, field.Bytes + sizeof field);
}

// A field's bytes are the file's on any host: a value set in host order is stored most significant
// byte first, and stored bytes read back as the big-endian number.
TEST(ByteOrder, BigEndianFieldsHoldTheFilesBytesAndTheHostsValue) {
  TBigEndian<uint16_t> word{};
  word = 0x1234;
  EXPECT_EQ(StoredBytes(word), (Bytes{0x12, 0x34}));
  EXPECT_EQ(uint16_t{word}, 0x1234);
  word = 0xFF01;
  EXPECT_EQ(StoredBytes(word), (Bytes{0xFF, 0x01}));

  TBigEndian<uint32_t> number{};
  number = 0x89ABCDEFu;
  EXPECT_EQ(StoredBytes(number), (Bytes{0x89, 0xAB, 0xCD, 0xEF}));
  const TBigEndian<uint32_t> stored = {{0x01, 0x02, 0x03, 0x04}};
  EXPECT_EQ(uint32_t{stored}, 0x01020304u);
  static_assert(sizeof(TBigEndian<uint32_t>) == 4 && alignof(TBigEndian<uint32_t>) == 1);
}

TEST(ByteOrder, BigEndianNumberReadsOneToEightBytes) {
  const uint8_t bytes[] = {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(BigEndianNumber(bytes, 1), 0x81u);
  EXPECT_EQ(BigEndianNumber(bytes, 2), 0x8102u);
  EXPECT_EQ(BigEndianNumber(bytes, 4), 0x81020304u);
  EXPECT_EQ(BigEndianNumber(bytes, 8), 0x8102030405060708u);
}

}  // namespace
}  // namespace varnholt
