// What the program writes on standard output before and around a conversion, spelled out once
// for every suite: the banner, the usage text and the three prompts of a dialogue answered in full.
#pragma once

#include <string>

namespace varnholt::fixtures {

inline const std::string Banner =
    "Varnholt 0.1\r\nPSD sprite sheets to Filmstrip cursor strips, by the Varnholt developers\r\n\r\n";

// The usage text that follows the banner when no document is named.
inline const std::string UsageText = "  USAGE: \r\n    Varnholt <file.psd|file.psb>\r\n";

// The three prompts, as they stand on standard output: each waits for its answer on the same line.
inline const std::string AllPrompts =
    "Enter cursor frame height: Enter cursor leading frame height: Enter frames per seconds: ";

}  // namespace varnholt::fixtures
