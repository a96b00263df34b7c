// Reads of the document that fail, and a document that changes under the run: each ends in
// EReadError "Stream read error". A failure before the output is created leaves no output; one in
// the channel data, whichever thread assembled the piece, leaves the pieces before it written and
// the file closed.
#include <gtest/gtest.h>

#include <thread>

#include "psd/psd_layout.h"
#include "support/memory_host.h"
#include "support/model_check.h"
#include "support/small_documents.h"

namespace varnholt::fixtures {
namespace {

// Bands of 3 samples, reads of 2 bytes, pieces of 12 pixel bytes: every channel takes several
// reads and every document several pieces, which a second thread assembles.
const TBandSizes Tiny{3, 2, 5};
constexpr size_t PieceBytes = 12;

// A stream that also notes which thread asked for the read that failed.
class TWatchedStream : public TBytesStream {
 public:
  using TBytesStream::TBytesStream;
  int32_t ReadAt(int64_t offset, void* destination, int32_t count) override {
    if (FailReadsAfter >= 0 && Reads >= FailReadsAfter && FailedOffset < 0) FailingThread = std::this_thread::get_id();
    return TBytesStream::ReadAt(offset, destination, count);
  }
  std::thread::id FailingThread;
};

struct TRun : TConversionRun {
  int Reads = 0;
  int64_t FailedOffset = -1;
  std::thread::id FailingThread;
};

TRun Convert(const Bytes& document, int failReadsAfter, bool changed = false, const TBandSizes& sizes = Tiny) {
  TWatchedStream input(document);
  input.FailReadsAfter = failReadsAfter;
  input.Changed = changed;
  TRun run;
  static_cast<TConversionRun&>(run) = RunConversion(input, "2\n1\n12\n", sizes);
  run.Reads = input.Reads;
  run.FailedOffset = input.FailedOffset;
  run.FailingThread = input.FailingThread;
  return run;
}

int64_t ChannelDataStart(const Bytes& document) {
  TBytesStream stream(document);
  TPsdLayout layout;
  EXPECT_EQ(ReadPsdLayout(stream, layout), nullptr);
  return layout.DataStart;
}

TEST(ReadFailure, EachReadOfAConversionThatFailsEndsInAReadError) {
  std::vector<TSmallDocument> documents = SmallDocuments();
  TSmallDocument psb = documents[1];  // the large layout: 8-byte section length, 4-byte row counts
  psb.Name = "PSB with runs and literals";
  psb.Psd.Version = 2;
  documents.push_back(psb);
  for (const TSmallDocument& small : documents) {
    SCOPED_TRACE(small.Name);
    const Bytes document = WritePsd(small.Psd);
    const TRun whole = Convert(document, -1);
    ASSERT_EQ(whole.Failure, "");
    const int64_t dataStart = ChannelDataStart(document);
    bool layoutFailed = false;
    bool firstPieceFailed = false;
    bool laterPieceFailed = false;
    bool failedOnTheAssemblingThread = false;
    size_t kept = 0;
    for (int failing = 0; failing < whole.Reads; ++failing) {
      const TRun run = Convert(document, failing);
      SCOPED_TRACE("read " + std::to_string(failing) + " at offset " + std::to_string(run.FailedOffset));
      ASSERT_EQ(run.Failure, "EReadError: Stream read error");
      EXPECT_FALSE(run.LeftOpen);
      if (run.FailedOffset < dataStart) {
        // The header, a section length, the compression code or the row counts: no question is
        // asked and no output is created.
        layoutFailed = true;
        EXPECT_EQ(run.Console, "");
        EXPECT_TRUE(run.Saves.empty());
        continue;
      }
      EXPECT_EQ(run.Console, AllPrompts);
      ASSERT_EQ(run.Saves, std::vector<std::string>{ConversionOutputPath});
      // The pieces before the failed one, whole, and nothing after them.
      ASSERT_EQ(run.Output.size() % PieceBytes, 0u);
      ASSERT_LT(run.Output.size(), whole.Output.size());
      EXPECT_TRUE(std::equal(run.Output.begin(), run.Output.end(), whole.Output.begin()));
      EXPECT_GE(run.Output.size(), kept) << "a later failure kept less of the file";
      kept = run.Output.size();
      (run.Output.empty() ? firstPieceFailed : laterPieceFailed) = true;
      failedOnTheAssemblingThread = failedOnTheAssemblingThread || run.FailingThread != std::this_thread::get_id();
    }
    EXPECT_TRUE(layoutFailed);
    EXPECT_TRUE(firstPieceFailed);
    EXPECT_TRUE(laterPieceFailed);
    EXPECT_TRUE(failedOnTheAssemblingThread);
  }
}

TEST(ReadFailure, ADocumentChangedDuringTheRunKeepsItsFilmAndEndsInAReadError) {
  const Bytes document = WritePsd(SmallDocuments()[0].Psd);
  const TRun unchanged = Convert(document, -1);
  const TRun changed = Convert(document, -1, true);
  ASSERT_EQ(unchanged.Failure, "");
  EXPECT_EQ(changed.Failure, "EReadError: Stream read error");
  EXPECT_EQ(changed.Console, AllPrompts);
  EXPECT_EQ(changed.Output, unchanged.Output);
  EXPECT_FALSE(changed.LeftOpen);
}

TEST(ReadFailure, BandSizesOfZeroOrBeyondAReadAreRefusedBeforeAnythingIsRead) {
  const size_t beyond = (size_t{1} << 28) + 1;
  const TBandSizes refused[] = {
      {0, 2, 5}, {3, 0, 5}, {3, 2, 0}, {beyond, 2, 5}, {3, beyond, 5}, {3, size_t{1} << 31, 5}, {3, 2, beyond}};
  const Bytes document = WritePsd(SmallDocuments()[0].Psd);
  for (const TBandSizes& sizes : refused) {
    SCOPED_TRACE(std::to_string(sizes.BandSamples) + ", " + std::to_string(sizes.ReadBytes) + ", " +
                 std::to_string(sizes.WriteBytes));
    const TRun run = Convert(document, -1, false, sizes);
    EXPECT_EQ(run.Failure, "ERangeError: Range check error");
    EXPECT_EQ(run.Reads, 0);
    EXPECT_TRUE(run.Saves.empty());
  }
}

}  // namespace
}  // namespace varnholt::fixtures
