// Integer conversion of text, as the answers to the questions are read.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnholt {

// Leading blanks, then a decimal number with an optional sign, or a hexadecimal one after "$",
// "x", "X", "0x" or "0X" (at most eight significant digits, taken as a 32-bit pattern), then the
// end of the text. False for anything else, the value left as it was.
bool TextToInteger(std::string_view text, int32_t& value);

}  // namespace varnholt
