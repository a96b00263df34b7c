#include "psd/psd_layout.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "runtime/buffer.h"
#include "runtime/failure.h"

namespace varnholt {

namespace {

bool IsLargeDocument(const TPsdHeader& header) { return header.Version == 2; }

// Bytes of one row byte count in the table: 2, or 4 in a large document.
int64_t RowCountBytes(const TPsdHeader& header) { return IsLargeDocument(header) ? 4 : 2; }

// Reads the 2-byte compression code; false when the file ends inside it.
bool ReadCompressionCode(TStream& input, uint16_t& code) {
  uint8_t stored[2];
  if (input.Read(stored, sizeof stored) != static_cast<int32_t>(sizeof stored)) return false;
  code = static_cast<uint16_t>(BigEndianNumber(stored, sizeof stored));
  return true;
}

}  // namespace

const char* ReadPsdLayout(TStream& input, TPsdLayout& layout) {
  TPsdHeader& header = layout.Header;
  if (!ReadPsdHeader(input, header)) return InvalidPsdRefusal;
  if (const char* refusal = TestPsdHeader(header)) return refusal;
  layout.Samples = CheckPsdSizes(header);
  // Colour mode data, image resources, layer and mask information: never read.
  if (!SkipSection(input, 4) || !SkipSection(input, 4) || !SkipSection(input, IsLargeDocument(header) ? 8 : 4))
    return InvalidPsdRefusal;
  if (!ReadCompressionCode(input, layout.Compression)) return InvalidPsdRefusal;
  if (layout.Compression != RawData && layout.Compression != PackBitsData) return CompressionRefusal;
  if (layout.Compression == PackBitsData) layout.CompressedLengths = SumCompressedLengths(input, header);
  layout.DataStart = input.Position();
  return nullptr;
}

bool ReadPsdHeader(TStream& input, TPsdHeader& header) {
  header = TPsdHeader{};
  return input.Read(&header, sizeof header) == static_cast<int32_t>(sizeof header);
}

const char* TestPsdHeader(const TPsdHeader& header) {
  if (std::memcmp(header.Signature, "8BPS", 4) != 0) return InvalidPsdRefusal;
  if (header.Mode != 3 || header.Depth != 8) return ModeRefusal;
  if (header.Channels < 4) return AlphaRefusal;
  return nullptr;
}

int64_t CheckPsdSizes(const TPsdHeader& header) {
  // Rows and Columns are each below 2^31 before they are multiplied, so no 64-bit product wraps;
  // the bound on Rows x Columns is that of the output, Rows x Columns x 4 + 36.
  const int64_t rows = header.Rows;
  const int64_t columns = header.Columns;
  if (rows > INT32_MAX || columns > INT32_MAX || rows * columns > (INT32_MAX - 36) / 4 ||
      RowCountBytes(header) * header.Channels * rows > INT32_MAX)
    RaiseRangeError();
  return rows * columns;
}

bool SkipSection(TStream& input, size_t lengthBytes) {
  uint8_t length[8];
  if (input.Read(length, static_cast<int32_t>(lengthBytes)) != static_cast<int32_t>(lengthBytes)) return false;
  // A signed offset: a length of 2^31 (2^63 for 8 bytes) and above moves backwards.
  const uint64_t value = BigEndianNumber(length, lengthBytes);
  input.SeekFromCurrent(lengthBytes == 8 ? static_cast<int64_t>(value) : int64_t{static_cast<int32_t>(value)});
  return true;
}

TCompressedLengths SumCompressedLengths(TStream& input, const TPsdHeader& header) {
  // CheckPsdSizes has bounded the table to 2^31 - 1 bytes.
  const int64_t entryBytes = RowCountBytes(header);
  const int64_t tableBytes = entryBytes * header.Channels * header.Rows;
  const int64_t tableStart = input.Position();
  TCompressedLengths lengths{};
  // Only channels 0 to 3 are summed: their entries come first, channel by channel.
  const int64_t summedBytes = entryBytes * 4 * int64_t{header.Rows};
  constexpr int64_t PieceBytes = int64_t{1} << 20;  // a multiple of both entry sizes
  TBuffer piece = AllocateBuffer(static_cast<size_t>(std::clamp<int64_t>(summedBytes, 4, PieceBytes)));
  size_t channel = 0;
  uint32_t row = 0;
  for (int64_t offset = 0; offset < summedBytes; offset += PieceBytes) {
    const int32_t want = static_cast<int32_t>(std::min(PieceBytes, summedBytes - offset));
    const int32_t got = input.ReadAt(tableStart + offset, piece.data(), want);
    std::memset(piece.data() + got, 0, static_cast<size_t>(want - got));
    for (int32_t at = 0; at < want; at += static_cast<int32_t>(entryBytes)) {
      lengths[channel] += static_cast<int64_t>(BigEndianNumber(piece.data() + at, static_cast<size_t>(entryBytes)));
      if (++row == header.Rows) ++channel, row = 0;
    }
    if (got < want) break;  // the file ends here: every later entry counts 0
  }
  input.SetPosition(tableStart + tableBytes);
  for (const int64_t length : lengths)
    if (length > INT32_MAX) RaiseRangeError();
  return lengths;
}

}  // namespace varnholt
