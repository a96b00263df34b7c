// The command line, as the Windows run-time splits it into arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// Steps over one character of the active code page (a double-byte character whole).
using TCharNext = size_t (*)(std::string_view text, size_t position);
size_t SingleByteCharNext(std::string_view text, size_t position);

// The arguments after the program's name, counted up to the first one that comes out empty.
std::vector<std::string> SplitCommandLine(std::string_view commandLine, TCharNext charNext = SingleByteCharNext);

}  // namespace varnholt
