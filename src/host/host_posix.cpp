// The POSIX host: console on file descriptors 0 and 1, files through the system calls. POSIX has
// no sharing modes, so the files a run holds are guarded by an exclusive flock: the input against
// a second Varnholt opening it as its input or saving over it, the output against a second
// Varnholt writing the same output. The input is also guarded by its device and inode against
// being overwritten by this run.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "runtime/failure.h"
#include "runtime/paths.h"

// Documents past 4 GiB, inode numbers of 64 bits and times past 2038 on 32-bit hosts too: the
// build asks glibc for them there (_FILE_OFFSET_BITS and _TIME_BITS).
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8 && sizeof(time_t) == 8,
              "64-bit file offsets, inode numbers and times");

namespace varnholt {

namespace {

// A console read or write that failed, with the system's error number.
[[noreturn]] void RaiseConsoleFailure(int errorNumber) { RaiseInOutError(errorNumber, errorNumber == ENOSPC); }

class TPosixConsoleDevice : public TConsoleDevice {
 public:
  void WriteOutput(const char* bytes, size_t count) override {
    while (count > 0) {
      const ssize_t written = write(STDOUT_FILENO, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) RaiseConsoleFailure(written < 0 ? errno : ENOSPC);
      bytes += written;
      count -= static_cast<size_t>(written);
    }
  }

  size_t ReadInput(char* bytes, size_t count) override {
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, bytes, count);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) RaiseConsoleFailure(errno);
    }
  }

  bool OutputIsConsole() override {
    if (Console < 0) Console = isatty(STDOUT_FILENO) ? 1 : 0;
    return Console == 1;
  }

 private:
  int Console = -1;
};

struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool Held = false;
};

class TPosixFileStream : public TStream {
 public:
  explicit TPosixFileStream(TFileIdentity& held) : HeldInput(held) {}
  ~TPosixFileStream() override {
    if (Descriptor < 0) return;
    HeldInput.Held = false;
    close(Descriptor);  // also drops the flock
  }

  int32_t ReadAt(int64_t offset, void* destination, int32_t count) override {
    auto* bytes = static_cast<char*>(destination);
    int32_t total = 0;
    while (total < count) {
      const ssize_t got = pread(Descriptor, bytes + total, static_cast<size_t>(count - total), offset + total);
      if (got < 0 && errno == EINTR) continue;
      // pread refuses an offset beyond what the file system can address: nothing is there.
      if (got < 0 && errno != EINVAL) RaiseReadError();
      if (got <= 0) break;
      total += static_cast<int32_t>(got);
    }
    return total;
  }

  bool ChangedSinceOpen() override {
    struct stat status;
    return fstat(Descriptor, &status) != 0 || status.st_size != OpenedSize ||
           status.st_mtim.tv_sec != OpenedTime.tv_sec || status.st_mtim.tv_nsec != OpenedTime.tv_nsec;
  }

  int Descriptor = -1;
  off_t OpenedSize = 0;
  timespec OpenedTime = {};

 private:
  TFileIdentity& HeldInput;
};

class TPosixOutputStream : public TOutputStream {
 public:
  ~TPosixOutputStream() override {
    if (Descriptor >= 0) CloseDescriptor();
  }

  void Write(const uint8_t* bytes, size_t count) override {
    while (count > 0) {
      const ssize_t written = write(Descriptor, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        CloseDescriptor();
        RaiseWriteError();
      }
      bytes += written;
      count -= static_cast<size_t>(written);
      Size += written;
    }
  }

  void Reserve(int64_t bytes) override {
#if defined(__linux__)
    // Blocks allocated ahead but not yet written: ext4 then keeps no account of each block as it
    // is written, and writing a 256 MiB film took 0.6 of the time. A file system that cannot, or
    // a disk or quota without the room, refuses, and the writes go on as they would have; a
    // refusal can still leave part of the room set aside, so the film's end is given back either
    // way.
    static_cast<void>(fallocate(Descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes));
    Reserved = bytes;
#else
    static_cast<void>(bytes);
#endif
  }

  void Close() override {
    // A failing close can still mean lost bytes (network file systems report late).
    if (!CloseDescriptor()) RaiseWriteError();
  }

  int Descriptor = -1;

 private:
  bool CloseDescriptor() {
    // A film that ends short (a failed read or write) gives back the room set aside past its
    // end; truncating to the size it has frees the blocks beyond it.
    if (Size < Reserved) ftruncate(Descriptor, Size);
    const bool closed = close(Descriptor) == 0;
    Descriptor = -1;
    return closed;
  }

  off_t Size = 0;      // bytes written
  off_t Reserved = 0;  // bytes of room set aside, some perhaps in vain
};

class TPosixFileSystem : public TFileSystem {
 public:
  const TPathSyntax& Syntax() const override { return PosixPathSyntax; }

  std::unique_ptr<TStream> OpenInput(const std::string& path) override {
    // The stream is allocated first, so that a lack of memory leaves no file open or locked.
    auto input = std::make_unique<TPosixFileStream>(HeldInput);
    // Non-blocking, so that a FIFO or a device never holds the run before it is refused.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    bool usable = descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                  fcntl(descriptor, F_SETFL, 0) == 0;
    // Held without sharing: a second Varnholt on the same file is refused while this one runs.
    if (usable && flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) usable = false;
    if (!usable) {
      if (descriptor >= 0) close(descriptor);
      RaiseOpenError(path);
    }
    HeldInput = {status.st_dev, status.st_ino, true};
    input->Descriptor = descriptor;
    input->OpenedSize = status.st_size;
    input->OpenedTime = status.st_mtim;
    return input;
  }

  std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) override {
    // The stream is allocated before the file is touched, so that nothing after the open can
    // run out of memory.
    auto output = std::make_unique<TPosixOutputStream>();
    output->Descriptor = OpenOutput(path);
    if (output->Descriptor < 0) RaiseCreateError(path);
    return output;
  }

  std::string ExpandPath(const std::string& path) override {
    if (path.empty()) return std::string();
    // The folders are resolved as the kernel resolves them, links followed before "..": "s/.."
    // through a link s is the folder above the link's target. The last component stays as it was
    // given, so that a document reached through a link to it has its film beside the link.
    const size_t cut = path.find_last_of('/');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const bool named = !name.empty() && name != "." && name != "..";
    const std::string folder = !named ? path : cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr), std::free);
    if (real == nullptr) {
      if (errno == ENOMEM) throw std::bad_alloc();
      return std::string();
    }
    std::string expanded = real.get();
    if (named || path.back() == '/') {
      if (expanded.back() != '/') expanded += '/';
      if (named) expanded += name;
    }
    return expanded;
  }

  bool FindStoredName(const std::string& path, std::string& storedName) override {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return false;
    const size_t cut = path.find_last_of('/');
    const std::string directory = cut == 0 ? "/" : path.substr(0, cut);
    const std::string name = path.substr(cut + 1);
    // Closed on every way out, a lack of memory for the name included.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
    if (listing == nullptr) return false;
    // The directory's own spelling: the exact name when it holds it, else the entry that matches
    // ignoring ASCII case, as a case-insensitive file system found it.
    bool found = false;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own; readdir is safe on distinct streams.
    while (const dirent* entry = readdir(listing.get())) {
      if (name == entry->d_name) {
        storedName = name;
        found = true;
        break;
      }
      if (!found && strcasecmp(name.c_str(), entry->d_name) == 0) {
        storedName = entry->d_name;
        found = true;
      }
    }
    return found;
  }

 private:
  // Opens the output for reading and writing, locks it and empties it; -1 when it cannot be
  // created. A file that this call creates is locked like one that existed: a second Varnholt
  // that opens it in between takes the lock first or fails to, and only the holder empties it.
  // Whether to empty it is decided under the lock: the other run may have written its whole film
  // into the file that was new and empty when this one opened it. An empty file is not
  // truncated: on ext4 a truncation to 0 makes the close write the whole file out to disk (the
  // guard against zero-length files after a crash), which for a new file guards nothing and
  // costs more than the conversion.
  int OpenOutput(const std::string& path) {
    const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int descriptor = open(path.c_str(), flags);
    bool created = false;
    if (descriptor < 0 && errno == ENOENT) {
      descriptor = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      created = descriptor >= 0;
      // Created by another process in between: from here on it is a file that exists.
      if (descriptor < 0 && errno == EEXIST) descriptor = open(path.c_str(), flags);
    }
    if (descriptor < 0) return -1;
    struct stat status;
    // The held input, by whatever path or link, is never overwritten, nor the file that the
    // run's console is redirected to, where the prompts would land inside the pixels; a file
    // with no write permission bit is read-only even to root (unless the umask made it so just
    // now); a FIFO could hold the run forever; a file that another Varnholt holds, as its input
    // or its output, is in use.
    const bool refused = fstat(descriptor, &status) != 0 ||
                         (HeldInput.Held && IsFile(status, HeldInput.Device, HeldInput.Inode)) ||
                         IsStandardStream(status, STDIN_FILENO) || IsStandardStream(status, STDOUT_FILENO) ||
                         (!created && (status.st_mode & 0222) == 0) || S_ISFIFO(status.st_mode) ||
                         S_ISDIR(status.st_mode) || (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
    // Under the lock, what the file holds now decides whether it is emptied.
    struct stat locked;
    if (refused || fstat(descriptor, &locked) != 0 ||
        (S_ISREG(locked.st_mode) && locked.st_size > 0 && ftruncate(descriptor, 0) != 0) ||
        fcntl(descriptor, F_SETFL, 0) != 0) {
      close(descriptor);
      return -1;
    }
    return descriptor;
  }

  static bool IsFile(const struct stat& status, dev_t device, ino_t inode) {
    return status.st_dev == device && status.st_ino == inode;
  }

  static bool IsStandardStream(const struct stat& status, int stream) {
    struct stat standard;
    return fstat(stream, &standard) == 0 && IsFile(status, standard.st_dev, standard.st_ino);
  }

  TFileIdentity HeldInput;
};

}  // namespace

TConsoleDevice& HostConsoleDevice() {
  static TPosixConsoleDevice device;
  return device;
}

TFileSystem& HostFileSystem() {
  static TPosixFileSystem fileSystem;
  return fileSystem;
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv[i][0] != '\0'; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string HostModuleName(int argc, char** argv) {
  const std::string path = argc > 0 && argv[0] != nullptr ? argv[0] : "varnholt";
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void PrepareHost() {
  // A closed pipe or a file size limit must end in a failure report, never in a signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A standard stream that was closed keeps its number taken, open the wrong way round: using it
  // still fails as on a closed stream, and the input or output file can never land on it, where
  // the questions would read the document as answers.
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
    if (fcntl(stream, F_GETFD) < 0 && errno == EBADF) open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

bool HostHasOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The call fails where the machine has more processors than the set holds: many.
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1;
}

int HostCurrentProcessor() { return sched_getcpu(); }

void HostLeaveProcessor(int processor) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t others = allowed;
  CPU_CLR(processor, &others);
  // Setting an affinity that leaves out the current processor moves the thread before it returns.
  if (CPU_COUNT(&others) == 0 || sched_setaffinity(0, sizeof others, &others) != 0) return;
  sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace varnholt
