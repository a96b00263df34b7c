// The README's "Many sheets" section, run as it stands: each of its shell blocks in turn, in one
// folder, with the program under test on PATH as `varnholt`, and under Wine its command-prompt
// block with Varnholt.exe on PATH. A change to the section or to what the program does for a
// script shows here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "e2e_support.h"
#include "support/conversion_model.h"

namespace varnholt::fixtures {
namespace {

namespace fs = std::filesystem;

// The "Many sheets" blocks of the given language ("sh", "bat"), in their order.
std::vector<std::string> ManySheetsBlocks(const std::string& language) {
  const Bytes bytes = ReadFileBytes((fs::path(VARNHOLT_SOURCE_DIR) / "README.md").string());
  const std::string readme(bytes.begin(), bytes.end());
  const size_t start = readme.find("\n## Many sheets\n");
  if (start == std::string::npos) return {};
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::vector<std::string> blocks;
  const std::string open = "\n```" + language + "\n";
  for (size_t at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
    at += open.size();
    const size_t end = section.find("\n```\n", at);
    if (end == std::string::npos) break;
    blocks.push_back(section.substr(at, end + 1 - at));
  }
  return blocks;
}

// `varnholt` in a folder of its own: the program under test, through its launcher where it has one.
fs::path ProgramFolder(const fs::path& scratch) {
  const fs::path folder = scratch / "bin";
  fs::create_directory(folder);
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : ProgramCommand()) script += " '" + word + "'";
  script += " \"$@\"\n";
  std::ofstream(folder / "varnholt", std::ios::binary) << script;
  chmod((folder / "varnholt").c_str(), 0755);
  return folder;
}

// A sheet of `rows` x 3 pixels, each sample distinct, raw or PackBits.
Bytes Sheet(uint32_t rows, uint16_t compression) {
  TPsdFixture psd;
  psd.Rows = rows;
  psd.Columns = 3;
  psd.Compression = compression;
  for (uint32_t c = 0; c < 4; ++c) {
    psd.Planes.emplace_back();
    for (uint32_t i = 0; i < rows * 3; ++i) psd.Planes.back().push_back(static_cast<uint8_t>(c * 64 + i));
  }
  return WritePsd(psd);
}

struct TSheet {
  const char* Path;
  Bytes Document;
  std::string Log;  // what the run writes on standard output, failure address masked
};

std::string Answered() { return Banner + AllPrompts; }

TEST(ReadmeManySheets, RunsAsWrittenAndTellsAScriptWhatBecameOfEachSheet) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "POSIX only: the section's commands are for a POSIX shell";
  const std::vector<std::string> blocks = ManySheetsBlocks("sh");
  ASSERT_EQ(blocks.size(), 4u) << "the section's shell blocks: one answer, a loop, xargs -P, the refusals";

  TScratchDirectory scratch;
  const TModelAnswers answers{32, 2, 12};
  TPsdFixture threeChannels = OnePixelPsd(1, 2, 3, 4);
  threeChannels.Channels = 3;
  TPsdFixture tooLarge;  // 65536 x 65536 pixels: a film past 2 GiB
  tooLarge.Rows = tooLarge.Columns = 65536;
  const TSheet sheets[] = {
      {"hero.psd", Sheet(100, 1), ""},
      {"sheets/raw.psd", Sheet(70, 0), Answered()},
      {"sheets/rle.psd", Sheet(35, 1), Answered()},
      {"sheets/three-channels.psd", WritePsd(threeChannels), Banner + "Error: PSD does not have an alpha cannel\r\n"},
      {"sheets/too-large.psd", WritePsd(tooLarge), Banner + FailureReport("ERangeError", "Range check error")},
  };
  fs::create_directory(scratch.Path / "sheets");
  for (const TSheet& sheet : sheets) WriteFileBytes((scratch.Path / sheet.Path).string(), sheet.Document);

  // Each block with `sh -e`, so a line that fails ends its block; the blocks' expected text and
  // exit status, in their order.
  const struct {
    std::string Output;
    int ExitStatus;
  } expected[] = {
      {Answered() + Answered(), 0},
      {"failed: sheets/too-large.psd\n", 0},
      {"", 123},  // xargs: a run ended with 1
      {"sheets/three-channels.log\n", 0},
  };
  TProcessRun run;
  run.WorkingDirectory = scratch.Path.string();
  const char* path = std::getenv("PATH");
  run.Environment = {"PATH=" + ProgramFolder(scratch.Path).string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE(blocks[b]);
    run.Argv = {"/bin/sh", "-e", "-c", blocks[b]};
    const TProcessResult result = RunProcess(run);
    EXPECT_EQ(result.Output, expected[b].Output);
    EXPECT_EQ(result.ExitStatus, expected[b].ExitStatus);
  }

  for (const TSheet& sheet : sheets) {
    SCOPED_TRACE(sheet.Path);
    const fs::path document = scratch.Path / sheet.Path;
    fs::path film = document;
    film.replace_extension(".flm");
    const TModelOutcome model = ModelConversion(sheet.Document, answers);
    if (model.Kind == TModelOutcome::Saved)
      EXPECT_TRUE(ReadFileBytes(film.string()) == model.Filmstrip) << "the film differs from the model's";
    else
      EXPECT_FALSE(fs::exists(film));
    if (sheet.Log.empty()) continue;
    fs::path log = document;
    log.replace_extension(".log");
    const Bytes logged = ReadFileBytes(log.string());
    EXPECT_EQ(MaskFailureAddress(std::string(logged.begin(), logged.end())), sheet.Log);
  }
}

TEST(ReadmeManySheets, TheCommandPromptLineConvertsWithAnswersFromAFile) {
  if (!ProgramRunsUnderWine()) GTEST_SKIP() << "Windows only: a line typed at cmd.exe";
  const std::vector<std::string> blocks = ManySheetsBlocks("bat");
  ASSERT_EQ(blocks.size(), 1u);

  TScratchDirectory scratch;
  const Bytes document = Sheet(100, 1);
  WriteFileBytes((scratch.Path / "hero.psd").string(), document);
  std::ofstream(scratch.Path / "answers.txt", std::ios::binary) << "32\r\n2\r\n12\r\n";
  // A batch file hands cmd.exe its lines as a user types them.
  TScratchDirectory batchFolder;
  const fs::path batch = batchFolder.Path / "many.bat";
  std::ofstream(batch, std::ios::binary) << "@echo off\r\nset PATH="
                                         << WinePath(fs::path(ProgramCommand().back()).parent_path()) << ";%PATH%\r\n"
                                         << blocks[0];
  const TProcessResult result =
      RunProcess({ProgramCommand().front(), "cmd", "/c", WinePath(batch)}, "", scratch.Path.string());
  EXPECT_EQ(result.Output, Answered());
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_TRUE(ReadFileBytes((scratch.Path / "hero.flm").string()) ==
              ModelConversion(document, TModelAnswers{32, 2, 12}).Filmstrip);
}

}  // namespace
}  // namespace varnholt::fixtures
