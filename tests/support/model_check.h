// ConvertPsd run in memory, and held against the model of the conversion: the document on an
// in-memory stream, the answers typed on an in-memory console, the output on an in-memory file
// system.
#pragma once

#include <string>
#include <vector>

#include "driver/piece_ring.h"
#include "runtime/streams.h"
#include "support/console_text.h"
#include "support/conversion_model.h"

namespace varnholt::fixtures {

inline const std::string ConversionOutputPath = "/work/sheet.flm";

// What one conversion did.
struct TConversionRun {
  std::string Console;             // all that was written on the console
  std::string Failure;             // "<class>: <message>", or empty
  int64_t InputPosition = 0;       // the input stream's position at the end
  bool Asked = false;              // standard input was read
  std::vector<std::string> Saves;  // every output created, in order
  Bytes Output;                    // the file at ConversionOutputPath afterwards
  bool OutputExists = false;
  std::vector<size_t> WriteSizes;  // the size of every write to the output
  std::vector<int64_t> Reserved;   // the room the output set aside, each time it asked
  bool LeftOpen = false;           // the output was not closed
};

// Converts the document with the answer lines on standard input, in pieces of the given sizes handed
// over as the options say, to ConversionOutputPath on a disk with room for `diskRoom` bytes.
TConversionRun RunConversion(const Bytes& document, const std::string& answers = "2\n1\n12\n",
                             const TBandSizes& sizes = TBandSizes{}, size_t diskRoom = SIZE_MAX,
                             const THandOverOptions& handOver = {});
// The same, reading the document from the given stream.
TConversionRun RunConversion(TStream& input, const std::string& answers, const TBandSizes& sizes,
                             size_t diskRoom = SIZE_MAX, const THandOverOptions& handOver = {});

// What differs between ConvertPsd, working in pieces of the given sizes handed over as the options
// say, and the model for the document; empty when nothing does. A document whose Filmstrip would
// exceed sizeLimit bytes is not converted and gives no difference.
std::string ConversionDifference(const Bytes& document, const TModelAnswers& answers = {},
                                 const TBandSizes& sizes = TBandSizes{}, uint64_t sizeLimit = UINT64_MAX,
                                 const THandOverOptions& handOver = {});

}  // namespace varnholt::fixtures
