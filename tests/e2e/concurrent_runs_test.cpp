// Two runs at once onto one output name: strip.psd and strip.psb both give strip.flm. Whichever
// creates the file holds it without sharing until it is written, so the other cannot empty it or
// write into it: the file is always one whole Filmstrip, and a run that met it in use reports that
// it cannot create it.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace varnholt::fixtures {
namespace {

namespace fs = std::filesystem;

// A Filmstrip of 8 MiB: written in several pieces, over long enough for the writes of two runs to
// overlap.
constexpr uint32_t Rows = 2048;
constexpr uint32_t Columns = 1024;

// Every sample of the second document differs from the first's in its top bit, so a file that
// holds pieces of both conversions differs from each of them.
std::vector<Bytes> Planes(uint8_t flip) {
  std::vector<Bytes> planes(4, Bytes(size_t{Rows} * Columns));
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t r = 0; r < Rows; ++r)
      for (uint32_t k = 0; k < Columns; ++k)
        planes[c][size_t{r} * Columns + k] = static_cast<uint8_t>((r + k + c * 50) ^ flip);
  return planes;
}

// The Filmstrip of the planes with the answers 2, 1, 12.
Bytes Filmstrip(const std::vector<Bytes>& planes) {
  Bytes file(size_t{Rows} * Columns * 4);
  for (size_t c = 0; c < 4; ++c)
    for (size_t i = 0; i < size_t{Rows} * Columns; ++i) file[4 * i + c] = planes[c][i];
  file.insert(file.end(), {'R', 'a', 'n', 'd'});
  AppendLong(file, Rows / 3);
  AppendLong(file, 0);
  for (uint16_t field : {uint16_t{Columns}, uint16_t{2}, uint16_t{1}, uint16_t{12}}) AppendWord(file, field);
  file.insert(file.end(), 16, 0);
  return file;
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
  psd.Planes = Planes(0x00);
  TPsdFixture psb = psd;  // the large layout, PackBits
  psb.Version = 2;
  psb.Compression = 1;
  psb.Planes = Planes(0x80);
  const Bytes psdDocument = WritePsd(psd);
  const Bytes psbDocument = WritePsd(psb);
  WriteFileBytes((scratch.Path / "strip.psd").string(), psdDocument);
  WriteFileBytes((scratch.Path / "strip.psb").string(), psbDocument);
  const Bytes films[2] = {Filmstrip(psd.Planes), Filmstrip(psb.Planes)};
  psd.Planes = psb.Planes = {};  // less for each start of a run to copy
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
    const Bytes file = ReadFileBytes(output.string());
    const bool whole = (convertedHere[0] && file == films[0]) || (convertedHere[1] && file == films[1]);
    if (!whole) {
      size_t differs = 0;
      while (differs < file.size() && differs < films[0].size() && file[differs] == films[0][differs]) ++differs;
      ADD_FAILURE() << "strip.flm is no whole Filmstrip of a run that converted: " << file.size()
                    << " bytes, the first " << differs << " as strip.psd's (strip.psd "
                    << (convertedHere[0] ? "converted" : "did not") << ", strip.psb "
                    << (convertedHere[1] ? "converted" : "did not") << ")";
    }
  }
  EXPECT_EQ(ReadFileBytes((scratch.Path / "strip.psd").string()), psdDocument);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "strip.psb").string()), psbDocument);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path), {}), 3);
}

}  // namespace
}  // namespace varnholt::fixtures
