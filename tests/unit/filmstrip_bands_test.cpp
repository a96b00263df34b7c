// The Filmstrip side of the band engine: the interleave of four channel bands into pixels, writes of
// whole bands in large pieces with the tail behind the last pixel, and a disk that fills up
// while the next pieces are being assembled.
#include <gtest/gtest.h>

#include <vector>

#include "filmstrip/filmstrip_bands.h"
#include "support/filmstrip_tail.h"
#include "support/model_check.h"

namespace varnholt {
namespace {

using fixtures::Bytes;

TEST(InterleaveBand, PutsEachChannelInItsByteAndWritesNothingBeyond) {
  // Counts around the widths that vector code takes at once, so the scalar remainder is covered too.
  for (const size_t count : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{33}, size_t{257}}) {
    SCOPED_TRACE(count);
    std::vector<Bytes> channels(4, Bytes(count));
    for (size_t c = 0; c < 4; ++c)
      for (size_t i = 0; i < count; ++i) channels[c][i] = static_cast<uint8_t>(i * 13 + c * 64);
    Bytes pixels(4 * count + 8, 0xA5);  // guard bytes behind the band
    const uint8_t* const bands[4] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
    InterleaveBand(bands, count, pixels.data());
    Bytes expected(4 * count + 8, 0xA5);
    for (size_t i = 0; i < count; ++i)
      for (size_t c = 0; c < 4; ++c) expected[4 * i + c] = channels[c][i];
    EXPECT_EQ(pixels, expected);
  }
}

// A raw document of `rows` x `columns` pixels whose samples are their pixel's index (mod 256) plus
// the channel, converted in pieces of the given sizes on a disk with `diskRoom` bytes.
fixtures::TConversionRun ConvertStrip(uint32_t rows, uint32_t columns, const TBandSizes& sizes,
                                      size_t diskRoom = SIZE_MAX) {
  fixtures::TPsdFixture psd;
  psd.Rows = rows;
  psd.Columns = columns;
  for (size_t c = 0; c < 4; ++c) {
    psd.Planes.emplace_back(size_t{rows} * columns);
    for (size_t i = 0; i < psd.Planes[c].size(); ++i) psd.Planes[c][i] = static_cast<uint8_t>(i + c);
  }
  return fixtures::RunConversion(fixtures::WritePsd(psd), "2\n1\n12\n", sizes, diskRoom);
}

// The file of ConvertStrip with the answers 2, 1 and 12.
Bytes StripFile(uint32_t rows, uint32_t columns) {
  Bytes file;
  for (size_t p = 0; p < size_t{rows} * columns; ++p)
    for (size_t c = 0; c < 4; ++c) file.push_back(static_cast<uint8_t>(p + c));
  return fixtures::WithFilmstripTail(std::move(file), rows / 3, static_cast<uint16_t>(columns), 2, 1, 12);
}

TEST(FilmstripPieces, AreWholeBandsOfAtLeastTheWriteSizeWithTheTailBehindTheLast) {
  // 14 pixels in bands of 3 (12 bytes), writes of at least 20 bytes: two bands at a time.
  const fixtures::TConversionRun written = ConvertStrip(2, 7, {3, 1, 20});
  EXPECT_EQ(written.Failure, "");
  EXPECT_EQ(written.Output, StripFile(2, 7));
  EXPECT_EQ(written.WriteSizes, (std::vector<size_t>{24, 24, 8 + 36}));
  EXPECT_FALSE(written.LeftOpen);
  // Room for the whole film is asked for once.
  EXPECT_EQ(written.Reserved, std::vector<int64_t>{14 * 4 + 36});

  // The defaults: bands of 32 Ki pixels, 256 KiB written at a time.
  const fixtures::TConversionRun large = ConvertStrip(3, 43691, TBandSizes{});  // 131073 pixels
  EXPECT_EQ(large.Failure, "");
  EXPECT_TRUE(large.Output == StripFile(3, 43691));
  EXPECT_EQ(large.WriteSizes, (std::vector<size_t>{1 << 18, 1 << 18, 4 + 36}));
  EXPECT_EQ(large.Reserved, std::vector<int64_t>{131073 * 4 + 36});

  // A file that fits one piece is written with one write.
  EXPECT_EQ(ConvertStrip(1, 1, TBandSizes{}).WriteSizes, std::vector<size_t>{4 + 36});
}

TEST(FilmstripPieces, AFullDiskClosesTheFileWithTheBytesItTookAndEndsTheConversion) {
  // Room for 30 bytes: the first write of 24 fits, the second is cut to 6, and no more is written.
  for (const TBandSizes& sizes : {TBandSizes{3, 1, 20}, TBandSizes{3, 2, 24}}) {
    const fixtures::TConversionRun written = ConvertStrip(6, 7, sizes, 30);
    EXPECT_EQ(written.Failure, "EWriteError: Stream write error");
    const Bytes whole = StripFile(6, 7);
    EXPECT_EQ(written.Output, Bytes(whole.begin(), whole.begin() + 30));
    EXPECT_EQ(written.WriteSizes, (std::vector<size_t>{24, 24}));
    EXPECT_FALSE(written.LeftOpen);
  }
}

}  // namespace
}  // namespace varnholt
