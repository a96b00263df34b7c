// The console: standard output as a text channel with a 128-byte buffer, standard input read a
// line at a time, over the host's console device.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

class TConsoleDevice {
 public:
  virtual ~TConsoleDevice() = default;
  // Writes all bytes to standard output; raises EInOutError when it cannot.
  virtual void WriteOutput(const char* bytes, size_t count) = 0;
  // Reads up to count bytes of standard input; 0 at its end; raises EInOutError on failure.
  virtual size_t ReadInput(char* bytes, size_t count) = 0;
  // Whether standard output is a console (terminal), where every flush writes at once.
  virtual bool OutputIsConsole() = 0;
};

class TConsole {
 public:
  explicit TConsole(TConsoleDevice& device) : Device(device) {}

  void Write(std::string_view text);      // the text, waiting in the buffer
  void WriteLine(std::string_view text);  // the text and CR LF, then Flush
  void Flush();                           // writes the buffer at once, on a console only
  void WritePending();                    // writes whatever waits, console or not
  // Up to LF or CR LF, not included; "" at end of input. A line longer than LongestLine comes back
  // as its first LongestLine + 1 bytes, the rest of it unread: an answer never needs so many, and
  // an endless one (a device of zeros) must not fill the memory.
  std::string ReadLine();

  static constexpr size_t LongestLine = 4096;

 private:
  void WriteBuffer();
  void ReadAhead();

  TConsoleDevice& Device;
  char Buffer[128] = {};
  size_t Pending = 0;
  std::vector<char> Input;  // bytes read ahead of the current line
  size_t InputStart = 0;
  bool InputEnded = false;
};

}  // namespace varnholt
