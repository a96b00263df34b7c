// One conversion: the PSD on the input stream becomes the Filmstrip file at the output path.
#pragma once

#include <string>

#include "driver/piece_ring.h"
#include "runtime/console.h"
#include "runtime/file_system.h"
#include "runtime/streams.h"

namespace varnholt {

// Returns normally after a refusal (one line on the console) and after the file is written;
// every other failure leaves as an EFailure, with every buffer of the conversion released. In
// order: the layout, the dialogue, the buffers, the output, the pieces. The conversion streams:
// its memory is that of a few bands and pieces, whatever the document.
void ConvertPsd(TStream& input, const std::string& outputPath, TConsole& console, TFileSystem& fileSystem,
                const TBandSizes& sizes = {}, const THandOverOptions& handOver = {});

}  // namespace varnholt
