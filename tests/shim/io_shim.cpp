// A shim preloaded into the program under test (LD_PRELOAD) that makes the file system misbehave
// on purpose, as set in the environment:
//   VARNHOLT_SHIM_READS_FAIL_AFTER=n   every pread after the first n fails with EIO
//   VARNHOLT_SHIM_NO_FLOCK=1           flock succeeds without locking, as where it does not
//                                      conflict (Linux emulates it per process on NFS)
//   VARNHOLT_SHIM_PAUSE_OUTPUT_LOCK=d  before locking a file open for writing, creates d/paused and
//                                      waits until d/go exists
//   VARNHOLT_SHIM_CREATE_RACE=1        an exclusive create first finds the file made by another
//                                      program, holding 5000 bytes
//   VARNHOLT_SHIM_LOG=file             each fault made, one line a fault ("no flock", "create
//                                      race"), so that a test knows the shim was in the program
// The real calls are made as system calls, so that nothing depends on which library comes next.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : -1;
}

int RealOpen(const char* path, int flags, mode_t mode) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// Appends the fault's line to the log, where one is asked for.
void Note(const char* fault) {
  const char* log = std::getenv("VARNHOLT_SHIM_LOG");
  if (log == nullptr) return;
  const int file = RealOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file < 0) return;
  const std::string line = std::string(fault) + "\n";
  if (write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(125);
  close(file);
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

int Open(const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && Setting("VARNHOLT_SHIM_CREATE_RACE") == 1) {
    const int other = RealOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (other >= 0) {
      const std::string bytes(5000, 'Z');
      if (write(other, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(125);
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
  if (failAfter >= 0 && reads++ >= failAfter) {
    errno = EIO;
    return -1;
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
  if (pause != nullptr && (fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    const std::string folder = pause;
    const int paused = RealOpen((folder + "/paused").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (paused >= 0) close(paused);
    // A minute at most: a test that never says go fails, and does not hang.
    for (int waited = 0; waited < 60000 && !Exists(folder + "/go"); ++waited) {
      const timespec millisecond = {0, 1000000};
      nanosleep(&millisecond, nullptr);
    }
  }
  return static_cast<int>(syscall(SYS_flock, descriptor, operation));
}
#pragma GCC diagnostic pop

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
