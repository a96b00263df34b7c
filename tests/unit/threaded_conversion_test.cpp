// The two threads of a conversion, worked hard: one assembles pieces of the file while the other
// writes them. With bands of a few samples, reads of a few bytes and pieces of a few pixels, every
// conversion hands pieces over between a dozen and two hundred times; each file must still be the
// model's, byte for byte. Meant for the preset tsan, where ThreadSanitizer watches each hand-off.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/model_check.h"

namespace varnholt::fixtures {
namespace {

// Samples that differ from pixel to pixel and from channel to channel, so that a piece written
// twice, skipped or out of order shows.
std::vector<Bytes> Gradient(uint16_t channels, uint32_t rows, uint32_t columns) {
  std::vector<Bytes> planes(channels, Bytes(size_t{rows} * columns));
  for (uint16_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < planes[c].size(); ++i) planes[c][i] = static_cast<uint8_t>(i * 7 + c * 61);
  return planes;
}

TPsdFixture Document(uint16_t version, uint16_t compression, uint16_t channels, uint32_t rows, uint32_t columns,
                     std::vector<Bytes> planes) {
  TPsdFixture psd;
  psd.Version = version;
  psd.Compression = compression;
  psd.Channels = channels;
  psd.Rows = rows;
  psd.Columns = columns;
  psd.Planes = std::move(planes);
  return psd;
}

struct TStressDocument {
  const char* Name;
  Bytes Document;
};

// Each holds at least 100 samples a channel: more than a piece of the largest sizes below (16
// bytes written rounded up to whole bands of 7 pixels, 28 bytes), so none fits one piece, which
// one thread would write alone.
std::vector<TStressDocument> StressDocuments() {
  Bytes cut = WritePsd(Document(1, 1, 4, 24, 9, SpriteSheetPlanes(3, 6, 2, 9)));
  cut.resize(cut.size() * 3 / 4);  // inside channel 2's data: its last rows and channel 3 are missing
  return {
      {"raw PSD 13 x 11", WritePsd(Document(1, 0, 4, 13, 11, Gradient(4, 13, 11)))},
      {"RLE PSD 16 x 12 sprite sheet, five channels",
       [] {
         std::vector<Bytes> planes = SpriteSheetPlanes(2, 6, 2, 12);
         planes.push_back(FilledPlane(16, 12, 0x5F));
         return WritePsd(Document(1, 1, 5, 16, 12, planes));
       }()},
      {"raw PSB 23 x 7, five channels", WritePsd(Document(2, 0, 5, 23, 7, Gradient(5, 23, 7)))},
      {"RLE PSB 11 x 17", WritePsd(Document(2, 1, 4, 11, 17, Gradient(4, 11, 17)))},
      {"RLE PSD 24 x 9 cut short inside channel 2", cut},
  };
}

TEST(ThreadedConversion, PiecesHandedOverThousandsOfTimesGiveTheModelsFile) {
  const std::vector<TStressDocument> documents = StressDocuments();
  // Every size with two of the documents in turn, not all five: a hand-off may wake the other
  // thread, which on a busy machine waits for a core, and under tsan the whole table would come
  // near the time limit. One of the two spins before it sleeps, the other sleeps at every wait,
  // so that each hand-off is taken both ways.
  size_t turn = 0;
  for (size_t band = 1; band <= 7; ++band)
    for (size_t read = 1; read <= 5; ++read)
      for (size_t write = 1; write <= 16; ++write)
        for (const long spinMicroseconds : {THandOverOptions{}.LongestSpinMicroseconds, 0L}) {
          const TStressDocument& document = documents[turn++ % documents.size()];
          const std::string difference =
              ConversionDifference(document.Document, {}, {band, read, write}, UINT64_MAX, {true, spinMicroseconds});
          ASSERT_EQ(difference, "") << document.Name << ", bands of " << band << " samples, reads of " << read
                                    << " bytes, writes of at least " << write << " bytes, spinning up to "
                                    << spinMicroseconds << " microseconds";
        }
}

// On one processor the writing thread assembles every piece itself, the same bytes in the same
// order, whatever cuts the bands, reads and pieces make.
TEST(ThreadedConversion, PiecesAssembledByTheWriterAloneGiveTheModelsFile) {
  for (const TStressDocument& document : StressDocuments())
    for (size_t band = 1; band <= 7; ++band)
      for (size_t read = 1; read <= 5; ++read)
        for (size_t write : {1, 5, 16}) {
          const std::string difference =
              ConversionDifference(document.Document, {}, {band, read, write}, UINT64_MAX, {false});
          ASSERT_EQ(difference, "") << document.Name << ", bands of " << band << " samples, reads of " << read
                                    << " bytes, writes of at least " << write << " bytes";
        }
}

// The host's side of moving threads apart, recorded: the writer runs on processor 5.
struct TProcessorMoves {
  std::mutex Lock;
  std::vector<int> Left;                  // the processors the assembling thread was asked to leave
  std::vector<std::thread::id> LeftFrom;  // and the threads that asked
};
TProcessorMoves Moves;

int ProcessorFive() { return 5; }

void RecordLeave(int processor) {
  const std::lock_guard<std::mutex> lock(Moves.Lock);
  Moves.Left.push_back(processor);
  Moves.LeftFrom.push_back(std::this_thread::get_id());
}

// Once per conversion with a second thread, that thread asks to leave the processor the writer
// ran on as it started it; a writer that assembles alone asks no move.
TEST(ThreadedConversion, TheAssemblingThreadLeavesTheWritersProcessor) {
  const Bytes document = StressDocuments()[0].Document;
  for (const bool alongside : {true, false}) {
    {
      const std::lock_guard<std::mutex> lock(Moves.Lock);
      Moves.Left.clear();
      Moves.LeftFrom.clear();
    }
    THandOverOptions handOver{alongside};
    handOver.CurrentProcessor = ProcessorFive;
    handOver.LeaveProcessor = RecordLeave;
    ASSERT_EQ(ConversionDifference(document, {}, {4, 4, 16}, UINT64_MAX, handOver), "") << alongside;
    const std::lock_guard<std::mutex> lock(Moves.Lock);
    EXPECT_EQ(Moves.Left, alongside ? std::vector<int>{5} : std::vector<int>{}) << alongside;
    for (const std::thread::id thread : Moves.LeftFrom) EXPECT_NE(thread, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace varnholt::fixtures
