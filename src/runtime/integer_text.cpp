// The run-time's conversion of text to a signed 32-bit integer.
#include "runtime/integer_text.h"

#include <charconv>

namespace varnholt {

namespace {

// The whole text as one number of the base, or false. from_chars itself skips no blank, takes no
// plus sign and no prefix, and refuses a value that does not fit the type.
template <typename TInteger>
bool WholeText(std::string_view text, int base, TInteger& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc{} && stop == end;
}

}  // namespace

bool TextToInteger(std::string_view text, int32_t& value) {
  while (text.starts_with(' ')) text.remove_prefix(1);

  // Hexadecimal: no sign, at most eight significant digits, which is what fits in 32 bits; the
  // value is a bit pattern, so $FFFFFFFF is -1.
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(prefix)) continue;
    uint32_t pattern = 0;
    if (!WholeText(text.substr(prefix.size()), 16, pattern)) return false;
    value = static_cast<int32_t>(pattern);
    return true;
  }

  // Decimal, signed; from_chars takes the minus, and a plus stands alone before the digits.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  int32_t number = 0;
  if (!WholeText(text, 10, number)) return false;
  value = number;
  return true;
}

}  // namespace varnholt
