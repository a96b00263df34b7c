// A lack of memory at any allocation of a run, one allocation after another: every run
// either converts whole or ends with EOutOfMemory, at an address of its own, leaving the earlier
// file of the output name byte for byte as it was. The program's allocations are counted by
// replacing the global operator new for this test program alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <regex>

#include "driver/run_program.h"
#include "host/host.h"
#include "runtime/console.h"
#include "runtime/file_system.h"
#include "runtime/paths.h"
#include "runtime/streams.h"
#include "support/console_text.h"
#include "support/conversion_model.h"
#include "support/memory_host.h"

namespace {

// The allocation that fails: after Arm(n) the allocation n (counted from 0) fails, once.
std::atomic<long> AllocationsBeforeFailure{-1};
thread_local bool Uncounted = false;  // the test's own doubles allocate freely

void* Allocate(std::size_t size) {
  if (!Uncounted && AllocationsBeforeFailure.load() >= 0 && AllocationsBeforeFailure.fetch_sub(1) == 0)
    throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace varnholt::fixtures {
namespace {

namespace fs = std::filesystem;

const Bytes EarlierFile = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 's', 't', 'r', 'i', 'p'};
const TBandSizes SmallPieces = {64, 100, 1000};  // 3552 samples: 14 pieces of 1024 bytes

// Passes everything to another file system; the output it creates is written uncounted, so that
// the in-memory double's own growth never fails.
class TCountedFileSystem : public TFileSystem {
 public:
  explicit TCountedFileSystem(TFileSystem& inner) : Inner(inner) {}
  const TPathSyntax& Syntax() const override { return Inner.Syntax(); }
  std::unique_ptr<TStream> OpenInput(const std::string& path) override { return Inner.OpenInput(path); }
  std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) override {
    std::unique_ptr<TOutputStream> output = Inner.CreateOutput(path);
    const TUncountedScope scope;
    return std::make_unique<TUncountedOutput>(std::move(output));
  }
  std::string ExpandPath(const std::string& path) override { return Inner.ExpandPath(path); }
  bool FindStoredName(const std::string& path, std::string& storedName) override {
    return Inner.FindStoredName(path, storedName);
  }

 private:
  struct TUncountedScope {
    TUncountedScope() { Uncounted = true; }
    ~TUncountedScope() { Uncounted = false; }
  };
  class TUncountedOutput : public TOutputStream {
   public:
    explicit TUncountedOutput(std::unique_ptr<TOutputStream> inner) : Inner(std::move(inner)) {}
    void Write(const uint8_t* bytes, size_t count) override {
      const TUncountedScope scope;
      Inner->Write(bytes, count);
    }
    void Close() override { Inner->Close(); }

   private:
    std::unique_ptr<TOutputStream> Inner;
  };

  TFileSystem& Inner;
};

struct TOutcome {
  int ExitStatus = 0;
  std::string Console;
  bool AllocationFailed = false;  // the armed allocation was reached
};

// Runs the program on the document at `inputPath` with allocation `n` of the run failing.
TOutcome RunFailingAllocation(long n, const std::string& inputPath, TFileSystem& files) {
  TMemoryConsoleDevice device("2\n1\n12\n");
  // The console double keeps what is written without allocating while the run is counted.
  device.Output.reserve(4096);
  device.WriteSizes.reserve(256);
  TConsole console(device);
  TCountedFileSystem counted(files);
  const std::vector<std::string> arguments = {inputPath};
  TOutcome outcome;
  AllocationsBeforeFailure = n;
  outcome.ExitStatus = RunProgram(arguments, "varnholt", console, counted, SmallPieces);
  outcome.AllocationFailed = AllocationsBeforeFailure.exchange(-1) < 0;
  outcome.Console = device.Output;
  return outcome;
}

// A sprite sheet of several pieces, so that the second thread and the ring take part.
Bytes SheetDocument(uint16_t compression) {
  TPsdFixture psd;
  psd.Rows = 3 * (20 + 4);
  psd.Columns = 37;
  psd.Compression = compression;
  psd.Planes = SpriteSheetPlanes(3, 20, 4, 37);
  return WritePsd(psd);
}

// Every allocation of a run fails once, one run after another, until a run makes no more.
template <typename TReadFile, typename TWriteFile>
void ExpectEveryAllocationFailureLeavesAWholeFileOrTheEarlierOne(const Bytes& document, const std::string& inputPath,
                                                                 TFileSystem& files, TReadFile readFile,
                                                                 TWriteFile writeFile) {
  const TModelOutcome model = ModelConversion(document, {2, 1, 12});
  ASSERT_EQ(model.Kind, TModelOutcome::Saved);
  const std::string outputPath = inputPath.substr(0, inputPath.size() - 4) + ".flm";
  writeFile(inputPath, document);
  const std::regex report("Exception EOutOfMemory in module varnholt at ([0-9A-F]{8})\\.\r\nOut of memory\\.\r\n\r\n$");
  long n = 0;
  for (;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    writeFile(outputPath, EarlierFile);
    const TOutcome outcome = RunFailingAllocation(n, inputPath, files);
    if (outcome.ExitStatus == 0) {
      EXPECT_EQ(outcome.Console, Banner + AllPrompts);
      EXPECT_TRUE(readFile(outputPath) == model.Filmstrip) << "the file is not the whole Filmstrip";
    } else {
      std::smatch match;
      EXPECT_EQ(outcome.ExitStatus, 1);
      ASSERT_TRUE(std::regex_search(outcome.Console, match, report)) << outcome.Console;
      EXPECT_NE(match[1].str(), "00000000") << "no address for the place of the failure";
      EXPECT_EQ(readFile(outputPath), EarlierFile) << "a lack of memory changed the earlier file";
    }
    if (!outcome.AllocationFailed) break;  // every allocation of a run has failed once
    ASSERT_LT(n, 10000);
  }
  EXPECT_GT(n, 0) << "the run made no allocation";
}

TEST(AllocationFailure, InMemoryLeavesAWholeFileOrTheEarlierOne) {
  for (const uint16_t compression : {0, 1}) {
    SCOPED_TRACE(compression == 0 ? "raw" : "PackBits");
    TMemoryFileSystem files;
    ExpectEveryAllocationFailureLeavesAWholeFileOrTheEarlierOne(
        SheetDocument(compression), "/work/sheet.psd", files,
        [&files](const std::string& path) { return files.Files[path]; },
        [&files](const std::string& path, const Bytes& bytes) { files.Files[path] = bytes; });
  }
}

TEST(AllocationFailure, OnThisHostLeavesAWholeFileOrTheEarlierOne) {
  const fs::path directory =
      fs::temp_directory_path() / ("varnholt-allocation-" + std::to_string(std::random_device()()));
  fs::create_directories(directory);
  for (const uint16_t compression : {0, 1}) {
    SCOPED_TRACE(compression == 0 ? "raw" : "PackBits");
    ExpectEveryAllocationFailureLeavesAWholeFileOrTheEarlierOne(
        SheetDocument(compression), (directory / "sheet.psd").string(), HostFileSystem(),
        [](const std::string& path) { return ReadFileBytes(path); },
        [](const std::string& path, const Bytes& bytes) { WriteFileBytes(path, bytes); });
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace varnholt::fixtures
