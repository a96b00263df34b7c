// Path syntax of the run-time: the directory part and the extension change, over the host's
// delimiter, drive prefixes and double-byte code page.
#pragma once

#include <string>
#include <string_view>

namespace varnholt {

// How the host writes paths: its delimiter, whether "X:" drive prefixes exist, and which bytes
// open a double-byte character in the active code page.
struct TPathSyntax {
  char Delimiter;
  bool HasDrives;
  bool (*IsLeadByte)(unsigned char byte);
};

bool NoLeadBytes(unsigned char byte);
extern const TPathSyntax PosixPathSyntax;  // "/" and no drives

// The text after the last character of the path that is "." or a delimiter, replaced by the
// extension when that character is the dot, else the extension appended.
std::string ChangeExtension(const std::string& path, std::string_view extension, const TPathSyntax& syntax);
// The path up to and including its last delimiter (or drive colon); "" when it has none.
std::string ExtractDirectory(const std::string& path, const TPathSyntax& syntax);

}  // namespace varnholt
