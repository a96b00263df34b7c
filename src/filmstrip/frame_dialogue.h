// The console dialogue that gives the frame geometry, and the Filmstrip tail built from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "filmstrip/filmstrip_format.h"
#include "runtime/console.h"

namespace varnholt {

// Writes the prompt without a line end, reads one answer line and converts it; EConvertError
// "'<line>' is not a valid integer value" when it is not an integer.
int32_t AskNumber(TConsole& console, std::string_view prompt);

// Asks the three questions and builds the tail; EDivByZero when frame height plus leading is 0.
TFilmstripTail AskFrameGeometry(TConsole& console, uint32_t rows, uint32_t columns);

}  // namespace varnholt
