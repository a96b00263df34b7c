// The Win32 host: the console on the standard handles, files through CreateFileA without sharing,
// the command line from GetCommandLineA, long names from FindFirstFileA.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bit>
#include <cstdlib>

#include "host/host.h"
#include "runtime/command_line.h"
#include "runtime/failure.h"
#include "runtime/paths.h"

namespace varnholt {

namespace {

// A console read or write that failed, with the system's error code.
[[noreturn]] void RaiseConsoleFailure(DWORD errorCode) {
  RaiseInOutError(static_cast<int>(errorCode), errorCode == ERROR_DISK_FULL || errorCode == ERROR_HANDLE_DISK_FULL);
}

class TWindowsConsoleDevice : public TConsoleDevice {
 public:
  void WriteOutput(const char* bytes, size_t count) override {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (count > 0) {
      const DWORD chunk = count < 0x10000 ? static_cast<DWORD>(count) : 0x10000;
      DWORD written = 0;
      if (!WriteFile(output, bytes, chunk, &written, nullptr)) RaiseConsoleFailure(GetLastError());
      // A device that takes nothing without an error is as full as a disk can be.
      if (written == 0) RaiseConsoleFailure(ERROR_DISK_FULL);
      bytes += written;
      count -= written;
    }
  }

  size_t ReadInput(char* bytes, size_t count) override {
    const DWORD chunk = count < 0x10000 ? static_cast<DWORD>(count) : 0x10000;
    DWORD got = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, chunk, &got, nullptr)) return got;
    const DWORD error = GetLastError();
    // A pipe whose writer has closed its end is the end of the input, not a failure.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    RaiseConsoleFailure(error);
  }

  bool OutputIsConsole() override {
    if (Console < 0) Console = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR ? 1 : 0;
    return Console == 1;
  }

 private:
  int Console = -1;
};

class TWindowsOutputStream : public TOutputStream {
 public:
  ~TWindowsOutputStream() override {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  }

  void Write(const uint8_t* bytes, size_t count) override {
    while (count > 0) {
      const DWORD chunk = count < (DWORD{1} << 30) ? static_cast<DWORD>(count) : (DWORD{1} << 30);
      DWORD written = 0;
      if (!WriteFile(File, bytes, chunk, &written, nullptr) || written == 0) {
        CloseFile();
        RaiseWriteError();
      }
      bytes += written;
      count -= written;
    }
  }

  void Close() override {
    if (!CloseFile()) RaiseWriteError();
  }

  HANDLE File = INVALID_HANDLE_VALUE;

 private:
  bool CloseFile() {
    const bool closed = CloseHandle(File) != FALSE;
    File = INVALID_HANDLE_VALUE;
    return closed;
  }
};

class TWindowsFileStream : public TStream {
 public:
  ~TWindowsFileStream() override {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  }

  int32_t ReadAt(int64_t offset, void* destination, int32_t count) override {
    auto* bytes = static_cast<char*>(destination);
    int32_t total = 0;
    while (total < count) {
      // The offset rides in the request; ERROR_HANDLE_EOF past the end ends the read, as does an
      // offset beyond what the file system can address: nothing is there.
      OVERLAPPED at{};
      const uint64_t from = static_cast<uint64_t>(offset) + static_cast<uint64_t>(total);
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD got = 0;
      if (!ReadFile(File, bytes + total, static_cast<DWORD>(count - total), &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER) break;
        RaiseReadError();
      }
      if (got == 0) break;
      total += static_cast<int32_t>(got);
    }
    return total;
  }

  // Held without sharing, the document cannot be opened for writing by any other program.
  bool ChangedSinceOpen() override { return false; }

  HANDLE File = INVALID_HANDLE_VALUE;
};

bool ActiveCodePageLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

const TPathSyntax HostPathSyntax = {'\\', true, ActiveCodePageLeadByte};

// Steps over one character of the active code page; a lead byte at the very end of the text
// stands alone, so the step never leaves the text.
size_t ActiveCodePageCharNext(std::string_view text, size_t position) {
  if (position >= text.size()) return position;
  if (position + 1 == text.size()) return position + 1;
  const char* at = text.data() + position;
  const size_t step = static_cast<size_t>(CharNextA(at) - at);
  return position + (step == 0 ? 1 : step);
}

class TWindowsFileSystem : public TFileSystem {
 public:
  const TPathSyntax& Syntax() const override { return HostPathSyntax; }

  std::unique_ptr<TStream> OpenInput(const std::string& path) override {
    // The stream is allocated first, so that a lack of memory leaves no file open.
    auto input = std::make_unique<TWindowsFileStream>();
    // Read access, no sharing: while the run holds the document nobody can open it, this
    // program included.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenError(path);
    // Only a file on a disk is a document: a directory, the console or a pipe is refused.
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(file);
      RaiseOpenError(path);
    }
    input->File = file;
    return input;
  }

  std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) override {
    // The stream is allocated before the file is touched, so that nothing after the create can
    // run out of memory.
    auto output = std::make_unique<TWindowsOutputStream>();
    // Windows refuses to empty a read-only file; Wine run by root does not, so ask first.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) RaiseCreateError(path);
    // No sharing, from the moment the file is created or emptied: a second run fails to open it.
    output->File = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output->File == INVALID_HANDLE_VALUE) RaiseCreateError(path);
    return output;
  }

  std::string ExpandPath(const std::string& path) override {
    char expanded[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof expanded, expanded, nullptr);
    // 0 is a failure; a length of the buffer or more is the size it would need.
    if (length == 0 || length >= sizeof expanded) return std::string();
    return std::string(expanded, length);
  }

  bool FindStoredName(const std::string& path, std::string& storedName) override {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    entry.cFileName[MAX_PATH - 1] = '\0';
    storedName = entry.cFileName;
    return true;
  }
};

}  // namespace

TConsoleDevice& HostConsoleDevice() {
  static TWindowsConsoleDevice device;
  return device;
}

TFileSystem& HostFileSystem() {
  static TWindowsFileSystem fileSystem;
  return fileSystem;
}

// The C run-time's argv follows other quoting rules (backslash escapes); the program splits the
// system's own command line itself.
std::vector<std::string> HostArguments(int, char**) {
  return SplitCommandLine(GetCommandLineA(), ActiveCodePageCharNext);
}

std::string HostModuleName(int, char**) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "Varnholt.exe";
  const std::string module(path, length);
  return module.substr(ExtractDirectory(module, HostPathSyntax).size());
}

void PrepareHost() {
  // Failures stay reports on the console: no "insert a disk" box for an empty drive, no crash box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

bool HostHasOneProcessor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != FALSE && std::popcount(process) == 1;
}

int HostCurrentProcessor() { return static_cast<int>(GetCurrentProcessorNumber()); }

void HostLeaveProcessor(int processor) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (processor < 0 || processor >= static_cast<int>(8 * sizeof(DWORD_PTR)) ||
      GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == FALSE)
    return;
  // Win32 tells a thread's affinity only as the one a new setting replaces; the process's is as
  // wide as any of its threads', so setting it first moves nothing.
  const HANDLE thread = GetCurrentThread();
  const DWORD_PTR before = SetThreadAffinityMask(thread, process);
  if (before == 0) return;
  const DWORD_PTR others = before & ~(DWORD_PTR{1} << processor);
  // A thread whose affinity leaves out the processor it runs on is moved before the call returns.
  if (others != 0) SetThreadAffinityMask(thread, others);
  SetThreadAffinityMask(thread, before);
}

}  // namespace varnholt
