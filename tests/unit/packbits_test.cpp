// The PackBits decoder: the cases of the format, two calls on one destination, a property check
// that it never reads or writes outside the two areas it is given, and long blocks decoded in two
// calls split at every place and in the pieces of the channel reader, where the decoder's
// whole-packet loop meets the careful path at the ends of the source and of the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "psd/packbits.h"
#include "support/conversion_model.h"
#include "support/packbits_whole.h"

namespace varnholt {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t Sentinel = 0xEE;

struct TDecodeCase {
  const char* Shows;
  Bytes Source;
  int32_t SourceCount;
  int32_t Capacity;
  Bytes Expected;  // the whole destination of `Capacity` bytes; Sentinel where decoding must not reach
};

Bytes Repeated(size_t count, uint8_t value) { return Bytes(count, value); }

Bytes LongestLiteralSource() {
  Bytes source = {0x7F};
  for (int i = 0; i < 128; ++i) source.push_back(static_cast<uint8_t>(i));
  return source;
}

Bytes LongestLiteralData() {
  Bytes data;
  for (int i = 0; i < 128; ++i) data.push_back(static_cast<uint8_t>(i));
  return data;
}

TEST(DecodePackBits, DecodesEachKindOfPacketAndCutsAtEitherEnd) {
  const TDecodeCase cases[] = {
      {"a literal of three bytes", {0x02, 0x41, 0x42, 0x43}, 4, 3, {0x41, 0x42, 0x43}},
      {"a run of three", {0xFE, 0x41}, 2, 3, {0x41, 0x41, 0x41}},
      {"a run of four zeros", {0xFD, 0x00}, 2, 4, {0x00, 0x00, 0x00, 0x00}},
      {"the 80 header is skipped and still uses one source byte", {0x00, 0x41, 0x80, 0x00, 0x42}, 5, 2, {0x41, 0x42}},
      {"two rows decoded as one stream",
       {0xFE, 0x41, 0x02, 0x42, 0x43, 0x44},
       6,
       6,
       {0x41, 0x41, 0x41, 0x42, 0x43, 0x44}},
      {"a run of five runs on into the next row", {0xFC, 0x41, 0x00, 0x42}, 4, 6, {0x41, 0x41, 0x41, 0x41, 0x41, 0x42}},
      {"a literal of five cut to the capacity", {0x04, 0x41, 0x42, 0x43, 0x44, 0x45}, 6, 3, {0x41, 0x42, 0x43}},
      {"a run of six cut to the capacity", {0xFB, 0x41}, 2, 3, {0x41, 0x41, 0x41}},
      {"source left over once the capacity is full is not read",
       {0xFE, 0x41, 0x02, 0x42, 0x43, 0x44},
       6,
       3,
       {0x41, 0x41, 0x41}},
      {"a literal of four with two data bytes left copies two",
       {0x03, 0x41, 0x42},
       3,
       4,
       {0x41, 0x42, Sentinel, Sentinel}},
      {"a run header as the last source byte writes nothing",
       {0x01, 0x41, 0x42, 0xFE},
       4,
       5,
       {0x41, 0x42, Sentinel, Sentinel, Sentinel}},
      {"only no-operation headers write nothing", {0x80, 0x80}, 2, 3, {Sentinel, Sentinel, Sentinel}},
      {"the longest run", {0x81, 0x7F}, 2, 128, Repeated(128, 0x7F)},
      {"the longest literal", LongestLiteralSource(), 129, 128, LongestLiteralData()},
      {"an empty source writes nothing", {0x02, 0x41, 0x42, 0x43}, 0, 3, {Sentinel, Sentinel, Sentinel}},
      {"a capacity of 0 writes nothing", {0x02, 0x41, 0x42, 0x43}, 4, 0, {}},
      {"a source count that stops inside the packets leaves the end unchanged",
       {0xFE, 0x41, 0x02, 0x42, 0x43, 0x44},
       4,
       6,
       {0x41, 0x41, 0x41, 0x42, Sentinel, Sentinel}},
  };
  for (const TDecodeCase& row : cases) {
    SCOPED_TRACE(row.Shows);
    // One more byte than the capacity, so a write at the capacity would show.
    Bytes destination(row.Expected.size() + 1, Sentinel);
    fixtures::DecodePackBitsWhole(row.Source.data(), destination.data(), row.SourceCount, row.Capacity);
    Bytes expected = row.Expected;
    expected.push_back(Sentinel);
    EXPECT_EQ(destination, expected);
  }
}

// The decoder's own limits, called as the channel reader calls it: the block's length, however
// many bytes are given, and the room.
TEST(DecodePackBits, TakesNothingPastItsBlockAndNothingWithoutRoom) {
  struct TLimitCase {
    const char* Shows;
    int64_t BlockLength;
    Bytes Given;
    size_t Room;
    Bytes Expected;  // the room and one byte past it
    size_t Written;
    size_t Taken;
    bool Finished;
  };
  const TLimitCase cases[] = {
      {"a block of 0 bytes takes none of those given", 0, {0xFE, 0x41}, 4, Bytes(5, Sentinel), 0, 0, true},
      {"a negative block length is an empty block", -1, {0xFE, 0x41}, 4, Bytes(5, Sentinel), 0, 0, true},
      {"a literal cut by the block's end ends with it",
       3,
       {0x02, 0x41, 0x42, 0x43, 0x44},
       4,
       {0x41, 0x42, Sentinel, Sentinel, Sentinel},
       2,
       3,
       true},
      {"no room takes nothing", 2, {0xFE, 0x41}, 0, {Sentinel}, 0, 0, false},
  };
  for (const TLimitCase& row : cases) {
    SCOPED_TRACE(row.Shows);
    TPackBitsDecoder decoder = StartPackBits(row.BlockLength);
    Bytes destination(row.Room + 1, Sentinel);
    size_t taken = 99;
    const size_t written =
        DecodePackBits(decoder, row.Given.data(), row.Given.size(), destination.data(), row.Room, taken);
    EXPECT_EQ(destination, row.Expected);
    EXPECT_EQ(written, row.Written);
    EXPECT_EQ(taken, row.Taken);
    EXPECT_EQ(PackBitsFinished(decoder), row.Finished);
  }
}

TEST(DecodePackBits, SecondCallDecodingFewerBytesLeavesTheFirstCallsTail) {
  Bytes destination(6, Sentinel);
  const Bytes first = {0xFB, 0x41};  // six of 41
  fixtures::DecodePackBitsWhole(first.data(), destination.data(), 2, 6);
  const Bytes second = {0x01, 0x42, 0x43, 0xFE};  // a literal of two; the run header is cut off
  fixtures::DecodePackBitsWhole(second.data(), destination.data(), 4, 6);
  EXPECT_EQ(destination, (Bytes{0x42, 0x43, 0x41, 0x41, 0x41, 0x41}));
}

TEST(DecodePackBits, NeverTouchesBytesOutsideItsTwoAreas) {
  constexpr size_t Guard = 64;
  std::mt19937 random(20261211);
  for (int trial = 0; trial < 20000; ++trial) {
    SCOPED_TRACE(trial);
    const int32_t sourceCount = static_cast<int32_t>(random() % 300);
    const int32_t capacity = static_cast<int32_t>(random() % 400);
    // Mostly sprite-like packets, sometimes pure noise, so both cut-offs are met often.
    Bytes source(Guard + sourceCount + Guard);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(random());
    if (trial % 2 == 0)
      for (int32_t i = 0; i < sourceCount; i += 2) source[Guard + i] = static_cast<uint8_t>(random() % 8 + 0xF8);
    const Bytes sourceBefore = source;
    const uint8_t fill = static_cast<uint8_t>(random());
    Bytes destination(Guard + capacity + Guard, fill);
    Bytes expected = destination;

    // Random guard bytes: a byte taken from past the source count would show in the output, a
    // byte written outside the capacity in the guards.
    fixtures::DecodePackBitsWhole(source.data() + Guard, destination.data() + Guard, sourceCount, capacity);
    fixtures::ModelDecodePackBits(source.data() + Guard, sourceCount, expected.data() + Guard, capacity);
    ASSERT_EQ(source, sourceBefore);
    ASSERT_EQ(destination, expected);

    // The same over areas of exactly their sizes, where the address sanitizer sees any stray access.
    const Bytes exactSource(source.begin() + Guard, source.begin() + Guard + sourceCount);
    Bytes exactDestination(static_cast<size_t>(capacity), fill);
    fixtures::DecodePackBitsWhole(exactSource.data(), exactDestination.data(), sourceCount, capacity);
    ASSERT_TRUE(std::equal(exactDestination.begin(), exactDestination.end(), expected.begin() + Guard));
  }
}

// A long block of every kind of packet: mostly short runs, some of the longest, literals of 1 to
// 128 bytes, no-operation headers and 0x80 as data, the one byte that the decoder treats apart.
Bytes MixedBlock(uint32_t seed, size_t packets) {
  std::mt19937 random(seed);
  Bytes block;
  for (size_t p = 0; p < packets; ++p) {
    const uint32_t kind = random() % 16;
    if (kind < 9) {
      const int count = kind < 7 ? 2 + static_cast<int>(random() % 7) : 33 + static_cast<int>(random() % 96);
      block.push_back(static_cast<uint8_t>(1 - count));
      block.push_back(random() % 4 == 0 ? 0x80 : static_cast<uint8_t>(random()));
    } else if (kind < 15) {
      const int count = kind < 13 ? 1 + static_cast<int>(random() % 32) : 33 + static_cast<int>(random() % 96);
      block.push_back(static_cast<uint8_t>(count - 1));
      for (int i = 0; i < count; ++i) block.push_back(random() % 8 == 0 ? 0x80 : static_cast<uint8_t>(random()));
    } else {
      block.push_back(0x80);
    }
  }
  return block;
}

// The model's output of the block into `capacity` bytes, and how many bytes it writes: decoded over
// two different fills, its output is where they agree.
struct TModelDecoding {
  Bytes Output;
  size_t Length = 0;
};

TModelDecoding ModelDecoding(const Bytes& block, size_t capacity, uint8_t fill) {
  Bytes other(capacity, static_cast<uint8_t>(~fill));
  TModelDecoding model{Bytes(capacity, fill), 0};
  fixtures::ModelDecodePackBits(block.data(), static_cast<int64_t>(block.size()), model.Output.data(),
                                static_cast<int64_t>(capacity));
  fixtures::ModelDecodePackBits(block.data(), static_cast<int64_t>(block.size()), other.data(),
                                static_cast<int64_t>(capacity));
  while (model.Length < capacity && model.Output[model.Length] == other[model.Length]) ++model.Length;
  return model;
}

// Decodes the block as the channel reader does: `piece` source bytes offered at a time, into bands
// of `band` bytes, the decoder's state carried from call to call, until the destination is full or
// the decoder is finished. Each call gets a source area of exactly its size (the address sanitizer
// sees a read past it) and a band between guard bytes; what it writes is copied into
// `destination`, which starts as `fill`.
struct TPieceDecoding {
  Bytes Destination;
  size_t Written = 0;
  size_t Taken = 0;
};

TPieceDecoding DecodeInPieces(const Bytes& block, size_t capacity, uint8_t fill, size_t piece, size_t band) {
  TPieceDecoding result{Bytes(capacity, fill), 0, 0};
  TPackBitsDecoder decoder = StartPackBits(static_cast<int64_t>(block.size()));
  while (result.Written < capacity && !PackBitsFinished(decoder)) {
    const Bytes offered(block.begin() + static_cast<ptrdiff_t>(std::min(result.Taken, block.size())),
                        block.begin() + static_cast<ptrdiff_t>(std::min(result.Taken + piece, block.size())));
    constexpr size_t Guard = 128;
    const size_t room = std::min(band, capacity - result.Written);
    Bytes area(Guard + room + Guard, Sentinel);
    std::copy_n(result.Destination.begin() + static_cast<ptrdiff_t>(result.Written), room, area.begin() + Guard);
    size_t taken = 0;
    const size_t produced = DecodePackBits(decoder, offered.data(), offered.size(), area.data() + Guard, room, taken);
    EXPECT_LE(taken, offered.size());
    EXPECT_LE(produced, room);
    if (std::count(area.begin(), area.begin() + Guard, Sentinel) +
            std::count(area.end() - Guard, area.end(), Sentinel) !=
        2 * Guard) {
      ADD_FAILURE() << "a write outside the band at output byte " << result.Written;
      break;
    }
    if (produced == 0 && taken == 0) {
      ADD_FAILURE() << "no progress at source byte " << result.Taken << ", output byte " << result.Written;
      break;
    }
    std::copy_n(area.begin() + Guard, room, result.Destination.begin() + static_cast<ptrdiff_t>(result.Written));
    result.Taken += taken;
    result.Written += produced;
  }
  return result;
}

TEST(DecodePackBits, TwoCallsSplitAtEveryPlaceOfTheSourceGiveTheModelsBytes) {
  const Bytes block = MixedBlock(1, 120);
  // Room for all of the output and 300 bytes more, so that the source ends first; and room for a
  // little less than all of it, so that the destination does.
  const size_t whole = ModelDecoding(block, 1 << 16, 0).Length;
  for (const size_t capacity : {whole + 300, whole - 77}) {
    SCOPED_TRACE(capacity);
    const TModelDecoding model = ModelDecoding(block, capacity, 0x5A);
    for (size_t split = 0; split <= block.size(); ++split) {
      SCOPED_TRACE(split);
      const TPieceDecoding decoded = DecodeInPieces(block, capacity, 0x5A, split == 0 ? block.size() : split, capacity);
      ASSERT_EQ(decoded.Destination, model.Output);
      ASSERT_EQ(decoded.Written, model.Length);
    }
  }
}

TEST(DecodePackBits, TwoCallsSplitAtEveryPlaceOfTheDestinationGiveTheModelsBytes) {
  const Bytes block = MixedBlock(2, 120);
  const size_t capacity = ModelDecoding(block, 1 << 16, 0).Length + 300;
  const TModelDecoding model = ModelDecoding(block, capacity, 0xA5);
  for (size_t split = 1; split <= capacity; ++split) {
    SCOPED_TRACE(split);
    // The first call fills `split` bytes; the rest of the room goes to the second.
    TPackBitsDecoder decoder = StartPackBits(static_cast<int64_t>(block.size()));
    Bytes destination(capacity, 0xA5);
    size_t taken = 0;
    const size_t first = DecodePackBits(decoder, block.data(), block.size(), destination.data(), split, taken);
    ASSERT_EQ(first, std::min(split, model.Length));
    size_t takenLater = 0;
    const size_t second = DecodePackBits(decoder, block.data() + taken, block.size() - taken,
                                         destination.data() + first, capacity - first, takenLater);
    ASSERT_EQ(first + second, model.Length);
    ASSERT_EQ(taken + takenLater, block.size());
    ASSERT_EQ(destination, model.Output);
  }
}

TEST(DecodePackBits, PiecesAndBandsOfEverySizeAroundTheLongestPacketGiveTheModelsBytes) {
  const Bytes block = MixedBlock(3, 400);
  const size_t capacity = ModelDecoding(block, 1 << 17, 0).Length + 200;
  const TModelDecoding model = ModelDecoding(block, capacity, 0x33);
  // (Pieces and bands of a byte or two are the splits above, and the fuzzer's.)
  for (const size_t piece : {17, 128, 129, 130, 257, 385, 386, 1000, 4096, 1 << 20}) {
    for (const size_t band : {31, 32, 33, 127, 128, 129, 255, 256, 1000, 4097, 1 << 20}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", bands of " << band);
      const TPieceDecoding decoded = DecodeInPieces(block, capacity, 0x33, piece, band);
      ASSERT_EQ(decoded.Destination, model.Output);
      ASSERT_EQ(decoded.Written, model.Length);
      ASSERT_EQ(decoded.Taken, block.size());
    }
  }
}

// The whole-packet loop stores more than a short packet's bytes (up to 95 more) and counts on the
// packets after it to overwrite them. A block that ends in packets giving little or nothing
// (no-operation headers, literals of one byte, a run header without its value, a literal cut
// short) must still leave every byte past its output as it was, whatever packet came before them.
TEST(DecodePackBits, BytesPastTheOutputKeepTheirValuesWhateverTheBlockEndsIn) {
  const Bytes body = MixedBlock(4, 12);
  const size_t bodyLength = ModelDecoding(body, 1 << 16, 0).Length;
  Bytes literal33 = {32};
  literal33.insert(literal33.end(), 33, 0x44);
  const Bytes run33 = {0xE0, 0x33};
  const auto check = [&](const Bytes& last, size_t noOperations, size_t oneByteLiterals, const Bytes& ending) {
    SCOPED_TRACE(testing::Message() << "a packet of " << last.size() << " bytes, " << noOperations
                                    << " no-operation headers, " << oneByteLiterals
                                    << " literals of one byte, an ending of " << ending.size() << " bytes");
    Bytes block = body;
    block.insert(block.end(), last.begin(), last.end());
    block.insert(block.end(), noOperations, 0x80);
    for (size_t i = 0; i < oneByteLiterals; ++i) block.insert(block.end(), {0x00, static_cast<uint8_t>(i)});
    block.insert(block.end(), ending.begin(), ending.end());
    const size_t capacity = bodyLength + 33 + oneByteLiterals + 2 + 200;
    const TModelDecoding model = ModelDecoding(block, capacity, 0xC3);
    const TPieceDecoding decoded = DecodeInPieces(block, capacity, 0xC3, block.size(), capacity);
    return decoded.Destination == model.Output && decoded.Written == model.Length;
  };
  // The packets of 33 leave the most scratch: every count of the weakest packets after them, and
  // no-operation headers five at a time (where the loop stops shifts with them by whole packets).
  for (const Bytes& last : {literal33, run33})
    for (size_t noOperations = 0; noOperations <= 300; noOperations += 5)
      for (size_t oneByteLiterals = 0; oneByteLiterals <= 130; ++oneByteLiterals)
        ASSERT_TRUE(check(last, noOperations, oneByteLiterals, {}));
  // The shortest packets, and blocks that end inside a packet.
  const Bytes endings[] = {{}, {0xFE}, {0x05, 0x55, 0x66}};
  for (const Bytes& last : {Bytes{0x00, 0x11}, Bytes{0xFF, 0x22}, literal33, run33})
    for (size_t noOperations = 0; noOperations <= 300; noOperations += 5)
      for (const size_t oneByteLiterals : {0, 1, 31, 32, 64})
        for (const Bytes& ending : endings) ASSERT_TRUE(check(last, noOperations, oneByteLiterals, ending));
}

}  // namespace
}  // namespace varnholt
