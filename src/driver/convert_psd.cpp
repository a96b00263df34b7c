#include "driver/convert_psd.h"

#include "driver/piece_ring.h"
#include "filmstrip/frame_dialogue.h"
#include "psd/channel_bands.h"
#include "psd/psd_layout.h"

namespace varnholt {

void ConvertPsd(TStream& input, const std::string& outputPath, TConsole& console, TFileSystem& fileSystem,
                const TBandSizes& sizes) {
  TPsdLayout layout;
  if (const char* refusal = ReadPsdLayout(input, layout)) return console.WriteLine(refusal);

  const TFilmstripTail tail =
      OutOfMemoryAt([&] { return AskFrameGeometry(console, layout.Header.Rows, layout.Header.Columns); });

  // Everything the conversion needs, its second thread included, is allocated before the output
  // is created or emptied: a lack of memory leaves an earlier file of the output name as it was.
  TChannelReaders readers;
  StartChannelReaders(layout, sizes, readers);
  TPieceRing ring;
  StartPieceRing(ring, {&input, &readers, &tail, layout.Samples, sizes.BandSamples}, sizes);

  const std::unique_ptr<TOutputStream> output = OutOfMemoryAt([&] { return fileSystem.CreateOutput(outputPath); });
  WritePieces(ring, *output);
  output->Close();
}

}  // namespace varnholt
