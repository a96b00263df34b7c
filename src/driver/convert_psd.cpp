#include "driver/convert_psd.h"

#include "filmstrip/frame_dialogue.h"
#include "psd/channel_bands.h"
#include "psd/psd_layout.h"
#include "runtime/failure.h"

namespace varnholt {

namespace {

// The largest of each size: a piece of whole bands and the tail, and every read, are counted in
// 32 bits.
constexpr size_t LargestSize = size_t{1} << 28;

// The sizes are checked where they enter, once: a size of 0 would divide by zero and a read over
// 2^31 bytes cannot be asked of a stream.
void CheckBandSizes(const TBandSizes& sizes) {
  for (const size_t size : {sizes.BandSamples, sizes.ReadBytes, sizes.WriteBytes})
    if (size == 0 || size > LargestSize) RaiseRangeError();
}

}  // namespace

void ConvertPsd(TStream& input, const std::string& outputPath, TConsole& console, TFileSystem& fileSystem,
                const TBandSizes& sizes, const THandOverOptions& handOver) {
  CheckBandSizes(sizes);
  TPsdLayout layout;
  if (const char* refusal = ReadPsdLayout(input, layout)) return console.WriteLine(refusal);

  const TFilmstripTail tail =
      OutOfMemoryAt([&] { return AskFrameGeometry(console, layout.Header.Rows, layout.Header.Columns); });

  // Everything the conversion needs, its second thread included, is allocated before the output
  // is created or emptied: a lack of memory leaves an earlier file of the output name as it was.
  TPieceRing ring(input, layout, tail, sizes, handOver);

  const std::unique_ptr<TOutputStream> output = OutOfMemoryAt([&] { return fileSystem.CreateOutput(outputPath); });
  output->Reserve(4 * layout.Samples + static_cast<int64_t>(sizeof(TFilmstripTail)));
  ring.WritePieces(*output);
  output->Close();
  // Another program wrote the document while it was read: the film, kept, is of no one version.
  if (input.ChangedSinceOpen()) RaiseReadError();
}

}  // namespace varnholt
