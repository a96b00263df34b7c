// A shim preloaded into the program under test (LD_PRELOAD) that makes the file system misbehave
// on purpose, as set in the environment:
//   VARNHOLT_SHIM_READS_FAIL_AFTER=n   every pread after the first n fails, as VARNHOLT_SHIM_READ_FAULT
//                                      says: "eio" (the default) or "einval", each failing with that
//                                      error; "empty", each finding nothing; "eintr", each
//                                      interrupted before it reads, once
//   VARNHOLT_SHIM_PAUSE_WRITE=d        before the second write to a file (not a pipe or terminal),
//                                      creates d/paused holding the process's number and waits
//                                      until d/go exists
//   VARNHOLT_SHIM_SETFL_FAILS=1        fcntl F_SETFL fails with EINVAL on a descriptor open for writing
//   VARNHOLT_SHIM_TRUNCATE_FAULT=f     ftruncate misbehaves: "eintr", each call interrupted once (the
//                                      first of each pair fails, the retry truncates); "eio", every
//                                      call fails with EIO
//   VARNHOLT_SHIM_NO_FLOCK=1           flock succeeds without locking, as where it does not
//                                      conflict (Linux emulates it per process on NFS)
//   VARNHOLT_SHIM_PAUSE_OUTPUT_LOCK=d  before locking a file open for writing, creates d/paused and
//                                      waits until d/go exists
//   VARNHOLT_SHIM_CREATE_RACE=1        an exclusive create first finds the file made by another
//                                      program, holding 5000 bytes
//   VARNHOLT_SHIM_LOG=file             each fault made, one line a fault ("no flock", "create
//                                      race", "setfl failed", "truncate interrupted", "truncate
//                                      failed"), so that a
//                                      test knows the shim was in the program
// The real calls are made as system calls, so that nothing depends on which library comes next.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : -1;
}

bool SettingIs(const char* name, const char* expected) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, expected) == 0;
}

int RealOpen(const char* path, int flags, mode_t mode) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

ssize_t RealWrite(int descriptor, const void* bytes, size_t count) {
  return syscall(SYS_write, descriptor, bytes, count);
}

void WriteWhole(int descriptor, const std::string& bytes) {
  if (RealWrite(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(125);
}

// Appends the fault's line to the log, where one is asked for.
void Note(const char* fault) {
  const char* log = std::getenv("VARNHOLT_SHIM_LOG");
  if (log == nullptr) return;
  const int file = RealOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file < 0) return;
  WriteWhole(file, std::string(fault) + "\n");
  close(file);
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Creates folder/paused, holding `note`, and waits until folder/go exists: a minute at most, so
// that a test that never says go fails, and does not hang.
void Pause(const std::string& folder, const std::string& note) {
  const int paused = RealOpen((folder + "/paused.new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (paused < 0) _exit(125);
  WriteWhole(paused, note);
  close(paused);
  // Whole when it appears: a test may read it as soon as it sees it.
  if (rename((folder + "/paused.new").c_str(), (folder + "/paused").c_str()) != 0) _exit(125);
  for (int waited = 0; waited < 60000 && !Exists(folder + "/go"); ++waited) {
    const timespec millisecond = {0, 1000000};
    nanosleep(&millisecond, nullptr);
  }
}

bool OpenForWriting(int descriptor) {
  return (static_cast<int>(syscall(SYS_fcntl, descriptor, F_GETFL)) & O_ACCMODE) != O_RDONLY;
}

int Open(const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && Setting("VARNHOLT_SHIM_CREATE_RACE") == 1) {
    const int other = RealOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (other >= 0) {
      WriteWhole(other, std::string(5000, 'Z'));
      close(other);
      Note("create race");
    }
  }
  return RealOpen(path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t pread(int descriptor, void* buffer, size_t count, off_t offset) {
  static std::atomic<long> reads = 0;
  const long failAfter = Setting("VARNHOLT_SHIM_READS_FAIL_AFTER");
  const long read = reads++;
  if (failAfter >= 0 && read >= failAfter) {
    if (SettingIs("VARNHOLT_SHIM_READ_FAULT", "empty")) return 0;
    if (SettingIs("VARNHOLT_SHIM_READ_FAULT", "eintr")) {
      // Every other call: the first of each pair is interrupted, the retry reads.
      if ((read - failAfter) % 2 == 0) {
        errno = EINTR;
        return -1;
      }
    } else {
      errno = SettingIs("VARNHOLT_SHIM_READ_FAULT", "einval") ? EINVAL : EIO;
      return -1;
    }
  }
  return syscall(SYS_pread64, descriptor, buffer, count, offset);
}

ssize_t pread64(int descriptor, void* buffer, size_t count, off_t offset) {
  return pread(descriptor, buffer, count, offset);
}

// The system's own name, which fcntl.h also gives a record: the function must shadow it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int flock(int descriptor, int operation) {
  if (Setting("VARNHOLT_SHIM_NO_FLOCK") == 1) {
    Note("no flock");
    return 0;
  }
  const char* pause = std::getenv("VARNHOLT_SHIM_PAUSE_OUTPUT_LOCK");
  if (pause != nullptr && OpenForWriting(descriptor)) Pause(pause, std::to_string(getpid()));
  return static_cast<int>(syscall(SYS_flock, descriptor, operation));
}
#pragma GCC diagnostic pop

ssize_t write(int descriptor, const void* bytes, size_t count) {
  static std::atomic<int> fileWrites = 0;
  const char* pause = std::getenv("VARNHOLT_SHIM_PAUSE_WRITE");
  struct stat status;
  if (pause != nullptr && syscall(SYS_fstat, descriptor, &status) == 0 && S_ISREG(status.st_mode) && ++fileWrites == 2)
    Pause(pause, std::to_string(getpid()));
  return RealWrite(descriptor, bytes, count);
}

int ftruncate(int descriptor, off_t size) {
  static std::atomic<long> calls = 0;
  if (SettingIs("VARNHOLT_SHIM_TRUNCATE_FAULT", "eintr") && calls++ % 2 == 0) {
    Note("truncate interrupted");
    errno = EINTR;
    return -1;
  }
  if (SettingIs("VARNHOLT_SHIM_TRUNCATE_FAULT", "eio")) {
    Note("truncate failed");
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_ftruncate, descriptor, size));
}

int ftruncate64(int descriptor, off_t size) { return ftruncate(descriptor, size); }

int fcntl(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  const long argument = va_arg(arguments, long);
  va_end(arguments);
  if (command == F_SETFL && Setting("VARNHOLT_SHIM_SETFL_FAILS") == 1 && OpenForWriting(descriptor)) {
    Note("setfl failed");
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fcntl, descriptor, command, argument));
}

int fcntl64(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  const long argument = va_arg(arguments, long);
  va_end(arguments);
  return fcntl(descriptor, command, argument);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = Open(path, flags, arguments);
  va_end(arguments);
  return descriptor;
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int descriptor = Open(path, flags, arguments);
  va_end(arguments);
  return descriptor;
}

}  // extern "C"
