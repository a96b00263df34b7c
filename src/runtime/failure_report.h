// The failure report that ends a run which failed.
#pragma once

#include <string_view>

#include "runtime/console.h"
#include "runtime/failure.h"

namespace varnholt {

// Written straight to the console: "Exception <class> in module <module> at <address>.", the
// message with a final dot, and an empty line; each ending in CR LF. The message is not copied,
// so that a failure whose message took most of the memory left (a huge answer line) is still
// reported.
void WriteFailureReport(TConsole& console, const EFailure& failure, std::string_view moduleName);

}  // namespace varnholt
