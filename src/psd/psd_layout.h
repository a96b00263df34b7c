// The PSD layout up to the channel data: the header and its three tests, the three sections that
// are skipped unread, the compression code and the row byte-count table. A large document (PSB,
// Version 2) has the same layout with two fields wider: the length of the layer and mask
// information (8 bytes) and each row byte count (4 bytes).
#pragma once

#include <array>
#include <cstdint>

#include "common/byte_order.h"
#include "runtime/streams.h"

namespace varnholt {

// The first 26 bytes of a PSD, in the file's own layout: numbers are big-endian fields.
struct TPsdHeader {
  char Signature[4];             // "8BPS"
  TBigEndian<uint16_t> Version;  // 2 for a large document (PSB), 1 for any other
  uint8_t Reserved[6];
  TBigEndian<uint16_t> Channels;  // alpha channels included
  TBigEndian<uint32_t> Rows;
  TBigEndian<uint32_t> Columns;
  TBigEndian<uint16_t> Depth;  // bits per channel
  TBigEndian<uint16_t> Mode;   // colour mode; 3 is RGB
};
static_assert(sizeof(TPsdHeader) == 26, "TPsdHeader must match the file's 26 bytes");

// Compression codes of the image data section that Varnholt loads.
constexpr uint16_t RawData = 0;
constexpr uint16_t PackBitsData = 1;

// The refusal lines, word for word as always printed ("alpha cannel" too): scripts match them.
inline constexpr const char* InvalidPsdRefusal = "Error: Invalid PSD file!";
inline constexpr const char* ModeRefusal = "Error: PSD must be in 8bit/channel RGB mode";
inline constexpr const char* AlphaRefusal = "Error: PSD does not have an alpha cannel";
inline constexpr const char* CompressionRefusal = "Error: PSD image data must be raw or RLE compressed";

// The compressed length of each of channels 0 to 3: the sum of its row byte counts.
using TCompressedLengths = std::array<int64_t, 4>;

// What the channel data needs to know of the document, every size checked.
struct TPsdLayout {
  TPsdHeader Header{};
  uint16_t Compression = RawData;
  int64_t Samples = 0;                     // Rows x Columns, the samples of one channel: Rows x Columns x 4 + 36 < 2^31
  int64_t DataStart = 0;                   // the file offset of channel 0's first byte
  TCompressedLengths CompressedLengths{};  // PackBits only; each below 2^31
};

// Reads the layout from the stream's start up to the channel data. Returns the refusal line of a
// document that is not converted, or nullptr with the layout filled in. Raises ERangeError when
// the sizes do not fit the 32-bit arithmetic of the reader and writer (see CheckPsdSizes and
// SumCompressedLengths).
const char* ReadPsdLayout(TStream& input, TPsdLayout& layout);

// The steps of ReadPsdLayout, in its order.

// Reads the header with one read; false when the file is too short to hold all 26 bytes.
bool ReadPsdHeader(TStream& input, TPsdHeader& header);

// The refusal line of the first of the three tests that fails, or nullptr for an 8-bit RGB
// document with at least four channels.
const char* TestPsdHeader(const TPsdHeader& header);

// Rows x Columns. Raises ERangeError when Rows or Columns is 2^31 or more, or when Rows x Columns
// x 4 + 36 or the row byte-count table (2 or 4 bytes x Channels x Rows) is above 2^31 - 1.
int64_t CheckPsdSizes(const TPsdHeader& header);

// Reads a section's length of `lengthBytes` bytes (4, or 8 for a large document's layer and mask
// information) and moves past the section, the length taken as a signed offset; false when the
// file ends inside the length.
bool SkipSection(TStream& input, size_t lengthBytes);

// The compressed lengths of channels 0 to 3 from the row byte-count table at the stream's position.
// The table is read in pieces and later channels' entries are skipped; entries that the file no
// longer supplies count 0. The stream is left behind the whole table, where the channel data
// begins. Raises ERangeError when a length is above 2^31 - 1.
TCompressedLengths SumCompressedLengths(TStream& input, const TPsdHeader& header);

}  // namespace varnholt
