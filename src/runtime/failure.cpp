// Every failure class of the run-time with its message, each raised in one place.
#include "runtime/failure.h"

#include <string_view>

namespace varnholt {

namespace {

// The raise site as a stable 32-bit value: FNV-1a over the source file's own name and the line.
// Only the file's name counts, so the value does not depend on where the tree was built.
uint32_t RaiseSiteAddress(const char* file, int line) {
  std::string_view path(file);
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  uint32_t hash = 2166136261u;
  auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 16777619u; };
  for (char c : path) mix(static_cast<unsigned char>(c));
  for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(unsigned(line) >> shift));
  return hash;
}

[[noreturn]] void Raise(const char* className, std::string message, const char* file, int line) {
  throw EFailure(className, std::move(message), RaiseSiteAddress(file, line));
}

}  // namespace

void RaiseOpenError(const std::string& path, const char* file, int line) {
  Raise("EFOpenError", "Cannot open file " + path, file, line);
}

void RaiseConvertError(const std::string& text, const char* file, int line) {
  Raise("EConvertError", "'" + text + "' is not a valid integer value", file, line);
}

void RaiseDivByZero(const char* file, int line) { Raise("EDivByZero", "Division by zero", file, line); }

void RaiseCreateError(const std::string& path, const char* file, int line) {
  Raise("EFCreateError", "Cannot create file " + path, file, line);
}

void RaiseWriteError(const char* file, int line) { Raise("EWriteError", "Stream write error", file, line); }

void RaiseReadError(const char* file, int line) { Raise("EReadError", "Stream read error", file, line); }

void RaiseRangeError(const char* file, int line) { Raise("ERangeError", "Range check error", file, line); }

void RaiseOutOfMemory(const char* file, int line) { Raise("EOutOfMemory", "Out of memory", file, line); }

void RaiseInOutError(int errorNumber, bool diskFull, const char* file, int line) {
  Raise("EInOutError", diskFull ? std::string("Disk full") : "I/O error " + std::to_string(errorNumber), file, line);
}

}  // namespace varnholt
