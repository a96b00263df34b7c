// Large documents (PSB), as the native program and Varnholt.exe under Wine read them alike: an
// 8-byte length of the layer and mask information and, with RLE, 4-byte row byte counts; and a
// document past 4 GiB, read with 64-bit file offsets on every host.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support.h"

namespace varnholt::fixtures {
namespace {

// 3 rows of 5 columns in five channels. Their rows pack as literals (red), runs (green), a run
// and a literal in either order (blue) and both within one channel (alpha); the fifth channel
// is no part of the pixels. The layer and mask section is not empty: read with a 4-byte length,
// its first half (zero) is taken for the length and its second for the compression code.
TPsdFixture StripPsb(uint16_t compression) {
  TPsdFixture psd;
  psd.Version = 2;
  psd.Channels = 5;
  psd.Rows = 3;
  psd.Columns = 5;
  psd.Compression = compression;
  // Layer info of 4 bytes behind its 8-byte length (no layers, padding), an empty global mask.
  psd.LayerAndMask = {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  psd.Planes = {
      {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
      FilledPlane(3, 5, 0x77),
      {0x30, 0x30, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x35, 0x35, 0x36, 0x36, 0x36, 0x36, 0x36},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x80, 0xC0, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
      FilledPlane(3, 5, 0xEE),
  };
  return psd;
}

// The first four planes interleaved, then the tail of the answers 1, 1, 24: "Rand", one frame
// (3 rows / 2), two reserved words, width 5, frame height 1, leading 1, 24 per second.
// Laid out by hand: five pixels a row, then the tail.
// clang-format off
const Bytes StripFilmstrip = {
    0x01, 0x77, 0x30, 0xFF, 0x02, 0x77, 0x30, 0xFF, 0x03, 0x77, 0x30, 0xFF, 0x04, 0x77, 0x31, 0xFF, 0x05, 0x77, 0x32, 0xFF,
    0x06, 0x77, 0x33, 0x00, 0x07, 0x77, 0x34, 0x40, 0x08, 0x77, 0x35, 0x80, 0x09, 0x77, 0x35, 0xC0, 0x0A, 0x77, 0x35, 0xFF,
    0x0B, 0x77, 0x36, 0x00, 0x0C, 0x77, 0x36, 0x00, 0x0D, 0x77, 0x36, 0x00, 0x0E, 0x77, 0x36, 0x00, 0x0F, 0x77, 0x36, 0x00,
    'R',  'a',  'n',  'd',  0,    0,    0,    1,    0,    0,    0,    0,    0,    5,    0,    1,    0,    1,    0,    24,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
// clang-format on

TEST(Psb, StripConvertsToItsPixelsAndTailBesideIt) {
  // Header 26, two empty sections 8, layer section 8 + 16, code 2; with RLE a table of 15 x 4
  // bytes and 52 bytes of packed rows, raw 5 planes of 15 samples.
  const struct {
    const char* Name;
    uint16_t Compression;
    size_t DocumentSize;
  } cases[] = {{"RLE", 1, 60 + 60 + 52}, {"raw", 0, 60 + 75}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    TScratchDirectory scratch;
    const Bytes document = WritePsd(StripPsb(test.Compression));
    ASSERT_EQ(document.size(), test.DocumentSize);
    WriteFileBytes((scratch.Path / "strip.psb").string(), document);

    const TProcessResult run = RunVarnholt({"strip.psb"}, "1\n1\n24\n", scratch.Path);
    EXPECT_EQ(run.Output, Banner + AllPrompts);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(ReadFileBytes((scratch.Path / "strip.flm").string()), StripFilmstrip);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path), {}), 2);  // strip.psb, strip.flm
  }
}

// A document of 4 GiB and more whose channel data lies past 2^32, and an older output of 5 GiB
// that it replaces. Both are sparse files: they take a few blocks of disk whatever their size.
TEST(Psb, ChannelDataPastFourGibibytesConvertsAndReplacesAnOutputPastFourGibibytes) {
  namespace fs = std::filesystem;
  TPsdFixture psd;
  psd.Version = 2;
  psd.Rows = 2;
  psd.Columns = 3;
  psd.Planes = {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                {0x11, 0x12, 0x13, 0x14, 0x15, 0x16},
                {0x21, 0x22, 0x23, 0x24, 0x25, 0x26},
                {0x31, 0x32, 0x33, 0x34, 0x35, 0x36}};
  // Header 26, two empty sections 8, the layer section's 8-byte length at 34; then the code and
  // the raw planes, which go behind a layer section of 2^32 + 6 bytes, all of it a hole.
  const Bytes whole = WritePsd(psd);
  constexpr uint64_t LayerLength = (uint64_t{1} << 32) + 6;
  Bytes head(whole.begin(), whole.begin() + 42);
  for (int i = 0; i < 8; ++i) head[34 + i] = static_cast<uint8_t>(LayerLength >> (56 - 8 * i));
  const Bytes data(whole.begin() + 42, whole.end());

  TScratchDirectory scratch;
  const fs::path input = scratch.Path / "far.psb";
  const fs::path output = scratch.Path / "far.flm";
  WriteFileBytes(input.string(), head);
  fs::resize_file(input, 42 + LayerLength);
  {
    std::ofstream file(input, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(42 + LayerLength));
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(file.good());
  }
  ASSERT_EQ(fs::file_size(input), 42 + LayerLength + 2 + 24);
  WriteFileBytes(output.string(), {'o', 'l', 'd'});
  fs::resize_file(output, uint64_t{5} << 30);

  const TProcessResult run = RunVarnholt({"far.psb"}, "1\n1\n24\n", scratch.Path);
  EXPECT_EQ(run.Output, Banner + AllPrompts);
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(run.ExitStatus, 0);
  ASSERT_EQ(fs::file_size(output), 6u * 4 + 36) << "the older output was not replaced";
  // Laid out by hand: six pixels, then the tail.
  // clang-format off
  EXPECT_EQ(ReadFileBytes(output.string()),
            (Bytes{0x01, 0x11, 0x21, 0x31, 0x02, 0x12, 0x22, 0x32, 0x03, 0x13, 0x23, 0x33,
                   0x04, 0x14, 0x24, 0x34, 0x05, 0x15, 0x25, 0x35, 0x06, 0x16, 0x26, 0x36,
                   'R',  'a',  'n',  'd',  0,    0,    0,    1,    0,    0,    0,    0,
                   0,    3,    0,    1,    0,    1,    0,    24,   0,    0,    0,    0,
                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
  // clang-format on
}

}  // namespace
}  // namespace varnholt::fixtures
