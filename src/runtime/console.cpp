// The console text channels: standard output through a 128-byte buffer, standard input by lines.
#include "runtime/console.h"

#include <algorithm>
#include <cstring>

namespace varnholt {

void TConsole::WriteBuffer() {
  // The buffer is emptied before the device is asked, so a failed write is not retried by the
  // failure report that follows it.
  const size_t count = Pending;
  Pending = 0;
  if (count > 0) Device.WriteOutput(Buffer, count);
}

void TConsole::Write(std::string_view text) {
  while (!text.empty()) {
    const size_t room = sizeof Buffer - Pending;
    const size_t take = text.size() < room ? text.size() : room;
    std::memcpy(Buffer + Pending, text.data(), take);
    Pending += take;
    text.remove_prefix(take);
    if (Pending == sizeof Buffer) WriteBuffer();
  }
}

void TConsole::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
  Flush();
}

void TConsole::Flush() {
  if (Device.OutputIsConsole()) WriteBuffer();
}

void TConsole::WritePending() { WriteBuffer(); }

void TConsole::ReadAhead() {
  // Read into a chunk first, so a failed read leaves no bytes behind that were never read.
  char chunk[4096];
  const size_t got = Device.ReadInput(chunk, sizeof chunk);
  Input.assign(chunk, chunk + got);
  InputStart = 0;
  if (got == 0) InputEnded = true;
}

std::string TConsole::ReadLine() {
  std::string line;
  bool fed = false;
  // Two bytes past the longest line tell a line that is too long even with its CR taken off.
  while (!fed && line.size() < LongestLine + 2) {
    if (InputStart == Input.size()) {
      if (InputEnded) break;
      ReadAhead();
      continue;
    }
    const char* begin = Input.data() + InputStart;
    const size_t available = std::min(Input.size() - InputStart, LongestLine + 2 - line.size());
    const void* feed = std::memchr(begin, '\n', available);
    fed = feed != nullptr;
    const size_t take = fed ? static_cast<size_t>(static_cast<const char*>(feed) - begin) : available;
    line.append(begin, take);
    InputStart += take + (fed ? 1 : 0);
  }
  if (fed && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > LongestLine + 1) line.resize(LongestLine + 1);
  return line;
}

}  // namespace varnholt
