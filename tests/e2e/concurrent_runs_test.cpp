// Two runs at once onto one output name: strip.psd and strip.psb both give strip.flm, films of
// different sizes. Whichever creates the file holds it without sharing until it is written, so the
// other cannot empty it or write into it, and a run that gets the file after the other has written
// it replaces it whole: the file is always one whole Filmstrip, and a run that met it in use
// reports that it cannot create it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "e2e_support.h"
#include "support/filmstrip_tail.h"

namespace varnholt::fixtures {
namespace {

namespace fs = std::filesystem;

// A Filmstrip of 8 MiB from strip.psd, written in several pieces, over long enough for the writes
// of two runs to overlap; under a sanitizer, which converts several times slower, 4 MiB take
// longer still. strip.psb has a quarter of its rows: a shorter film written over the start of a
// longer one would leave the longer one's end behind.
constexpr uint32_t Rows = SanitizerBuild ? 1024 : 2048;
constexpr uint32_t PsbRows = Rows / 4;
constexpr uint32_t Columns = 1024;

// Sample c of the pixel at row r, column k is (r + k + 50 c) mod 256, with its top bit flipped in
// the second document: every byte of one Filmstrip differs from the other's, so a file that holds
// pieces of both conversions differs from each. Rows are copied whole from a ramp: made a byte at
// a time, megabytes take seconds under a sanitizer.
std::vector<Bytes> Planes(uint8_t flip, uint32_t rows) {
  Bytes ramp(256 + Columns);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i ^ flip);
  std::vector<Bytes> planes(4, Bytes(size_t{rows} * Columns));
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(planes[c].data() + size_t{r} * Columns, ramp.data() + (r + c * 50) % 256, Columns);
  return planes;
}

// The Filmstrip of those planes with the answers 2, 1, 12: pixel (r, k) holds the four samples of
// r + k, each row a piece of a ramp of pixels.
Bytes Filmstrip(uint8_t flip, uint32_t rows) {
  Bytes ramp(4 * (256 + Columns));
  for (size_t i = 0; i < ramp.size() / 4; ++i)
    for (size_t c = 0; c < 4; ++c) ramp[4 * i + c] = static_cast<uint8_t>((i + c * 50) ^ flip);
  Bytes file(size_t{rows} * Columns * 4);
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(file.data() + size_t{r} * Columns * 4, ramp.data() + 4 * (r % 256), size_t{Columns} * 4);
  return WithFilmstripTail(std::move(file), rows / 3, Columns, 2, 1, 12);
}

// How many of the file's first bytes are those of `expected`; the file is read a megabyte at a time.
size_t LeadingBytesAsExpected(const fs::path& path, const Bytes& expected) {
  std::ifstream file(path, std::ios::binary);
  Bytes piece(size_t{1} << 20);
  size_t same = 0;
  while (same < expected.size()) {
    file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const size_t compared = std::min(static_cast<size_t>(file.gcount()), expected.size() - same);
    if (std::memcmp(piece.data(), expected.data() + same, compared) == 0) {
      same += compared;
      if (compared < piece.size()) break;
      continue;
    }
    size_t i = 0;
    while (piece[i] == expected[same + i]) ++i;
    return same + i;
  }
  return same;
}

TEST(ConcurrentRuns, TwoOntoOneOutputNameLeaveOneWholeFilmstripAndTheOtherCannotCreateIt) {
  // Under Wine one server process creates the file and checks its sharing in one step, so a create
  // that shares shows in any pair whose writes overlap: fewer pairs do, each several times slower
  // to start than a native run.
  const int pairs = ProgramRunsUnderWine() ? 8 : 20;
  TScratchDirectory scratch;
  TPsdFixture psd;
  psd.Rows = Rows;
  psd.Columns = Columns;
  psd.Planes = Planes(0x00, Rows);
  TPsdFixture psb = psd;  // the large layout, PackBits
  psb.Version = 2;
  psb.Compression = 1;
  psb.Rows = PsbRows;
  psb.Planes = Planes(0x80, PsbRows);
  const Bytes psdDocument = WritePsd(psd);
  const Bytes psbDocument = WritePsd(psb);
  WriteFileBytes((scratch.Path / "strip.psd").string(), psdDocument);
  WriteFileBytes((scratch.Path / "strip.psb").string(), psbDocument);
  psd.Planes = psb.Planes = {};  // less for each start of a run to copy
  const Bytes films[2] = {Filmstrip(0x00, Rows), Filmstrip(0x80, PsbRows)};
  const fs::path output = scratch.Path / "strip.flm";
  const std::string cannotCreate =
      Banner + AllPrompts + FailureReport("EFCreateError", "Cannot create file " + ProgramPath(output));

  for (int pair = 0; pair < pairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair + 1) + " of " + std::to_string(pairs));
    fs::remove(output);
    // Neither document is always started first.
    const int first = pair % 2;
    std::vector<TProcessRun> runs(2);
    for (int i = 0; i < 2; ++i) {
      runs[i].Argv = ProgramCommand();
      runs[i].Argv.push_back((first + i) % 2 == 0 ? "strip.psd" : "strip.psb");
      runs[i].Input = "2\n1\n12\n";
      runs[i].WorkingDirectory = scratch.Path.string();
    }
    const std::vector<TProcessResult> results = RunProcessesTogether(runs);

    bool convertedHere[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      const int document = (first + i) % 2;  // 0 for strip.psd, 1 for strip.psb
      const TProcessResult& run = results[static_cast<size_t>(i)];
      SCOPED_TRACE(document == 0 ? "strip.psd" : "strip.psb");
      EXPECT_EQ(run.Signal, 0);
      EXPECT_EQ(run.Errors, "");
      convertedHere[document] = run.ExitStatus == 0;
      if (convertedHere[document]) {
        EXPECT_EQ(run.Output, Banner + AllPrompts);
      } else {
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(MaskFailureAddress(run.Output), cannotCreate);
      }
    }
    ASSERT_TRUE(convertedHere[0] || convertedHere[1]) << "neither run converted";

    // One after the other, both can convert; the file is then the later one's, whole.
    const uintmax_t size = fs::file_size(output);
    const size_t same[2] = {LeadingBytesAsExpected(output, films[0]), LeadingBytesAsExpected(output, films[1])};
    bool whole = false;
    for (int document = 0; document < 2; ++document)
      whole = whole || (convertedHere[document] && size == films[document].size() && same[document] == size);
    EXPECT_TRUE(whole) << "strip.flm is no whole Filmstrip of a run that converted: of its " << size
                       << " bytes the first " << same[0] << " are strip.psd's and the first " << same[1]
                       << " strip.psb's (strip.psd " << (convertedHere[0] ? "converted" : "did not") << ", strip.psb "
                       << (convertedHere[1] ? "converted" : "did not") << ")";
  }
  EXPECT_EQ(ReadFileBytes((scratch.Path / "strip.psd").string()), psdDocument);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "strip.psb").string()), psbDocument);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path), {}), 3);
}

}  // namespace
}  // namespace varnholt::fixtures
