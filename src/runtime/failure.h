// Failures: every failure that ends a run is an EFailure carrying the run-time's class name and
// message. Each class is raised by one routine below, with its message; nothing in the program
// catches a failure but the run itself, which writes the failure report.
//
// The raise site is the caller's file and line, taken with the compiler's __builtin_FILE and
// __builtin_LINE: std::source_location would give the same, but clang++ 14 with libstdc++ 12 (the
// tsan and fuzz presets) does not provide it.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

namespace varnholt {

class EFailure : public std::exception {
 public:
  EFailure(const char* className, std::string message, uint32_t address)
      : ClassName(className), Message(std::move(message)), Address(address) {}
  const char* what() const noexcept override { return Message.c_str(); }

  const char* ClassName;  // "EFOpenError", "EConvertError", ...
  std::string Message;
  uint32_t Address;  // identifies the raise site; the same from run to run
};

// EFOpenError "Cannot open file <path>": the input cannot be opened.
[[noreturn]] void RaiseOpenError(const std::string& path, const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE());
// EConvertError "'<text>' is not a valid integer value": an answer is not an integer.
[[noreturn]] void RaiseConvertError(const std::string& text, const char* file = __builtin_FILE(),
                                    int line = __builtin_LINE());
// EDivByZero "Division by zero": the frame height plus leading is 0.
[[noreturn]] void RaiseDivByZero(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// EFCreateError "Cannot create file <path>": the output cannot be created.
[[noreturn]] void RaiseCreateError(const std::string& path, const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE());
// EWriteError "Stream write error": the output takes fewer bytes than written.
[[noreturn]] void RaiseWriteError(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// EReadError "Stream read error": a read of the document fails, or the document changed under
// the run.
[[noreturn]] void RaiseReadError(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// ERangeError "Range check error": a size beyond the 32-bit arithmetic of the reader and writer.
[[noreturn]] void RaiseRangeError(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// EOutOfMemory "Out of memory": a buffer cannot be allocated.
[[noreturn]] void RaiseOutOfMemory(const char* file = __builtin_FILE(), int line = __builtin_LINE());
// EInOutError: a console read or write fails, with the system's error number: "Disk full" when
// the device is full, else "I/O error <number>".
[[noreturn]] void RaiseInOutError(int errorNumber, bool diskFull, const char* file = __builtin_FILE(),
                                  int line = __builtin_LINE());

// Runs one step of a run; memory running short inside it (std::bad_alloc) becomes EOutOfMemory
// with the address of the call, so that each step reports its own place.
template <typename TStep>
decltype(auto) OutOfMemoryAt(TStep&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(file, line);
  }
}

}  // namespace varnholt
