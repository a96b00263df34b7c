// The POSIX host: console on file descriptors 0 and 1, files through the system calls. POSIX has
// no sharing modes, so the files a run holds are guarded by an exclusive flock: the input against
// a second Varnholt opening it as its input or saving over it, the output against a second
// Varnholt writing the same output. The input is also guarded by its device and inode against
// being overwritten by this run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/file_status_posix.h"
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

// A parent may have made a pipe or terminal it shares with us non-blocking (Node's child processes
// do): the stream is waited for, as a blocking one would have been.
void WaitForStream(int stream, short event) {
  pollfd watched = {stream, event, 0};
  while (poll(&watched, 1, -1) < 0)
    if (errno != EINTR) RaiseConsoleFailure(errno);
}

bool WouldBlock(int errorNumber) { return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK; }

// Cuts or extends the file to `size` bytes; false when the system refuses. Async-signal-safe.
bool TruncateTo(int descriptor, off_t size) {
  for (;;) {
    if (ftruncate(descriptor, size) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The output file while it is open, for a signal that ends the run to give back the room set
// aside for the film; -1 when there is none.
std::atomic<int> OutputHoldingRoom{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// Gives back the room past the bytes written (the descriptor's offset, as the output is written
// front to back), never past where another program may have cut the file. Async-signal-safe.
bool GiveBackRoom(int descriptor, off_t written) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && TruncateTo(descriptor, std::min(written, status.st_size));
}

// A signal whose default ends the process: the film written so far stays, as it would have, but
// not the room held for the rest of it; then the signal ends the process as it would have, for
// the shell to see. The handler was reset to the default on entry and the signal is held until it
// returns.
void EndBySignal(int signalNumber) {
  const int savedError = errno;
  const int descriptor = OutputHoldingRoom.load();
  if (descriptor >= 0) {
    const off_t written = lseek(descriptor, 0, SEEK_CUR);
    if (written >= 0) static_cast<void>(GiveBackRoom(descriptor, written));
  }
  raise(signalNumber);
  errno = savedError;
}

void GiveBackRoomOn(int signalNumber) {
  struct sigaction current = {};
  // A signal the parent has us ignore (nohup, a background job) stays ignored.
  if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction handler = {};
  handler.sa_handler = EndBySignal;
  handler.sa_flags = SA_RESETHAND;
  sigfillset(&handler.sa_mask);
  sigaction(signalNumber, &handler, nullptr);
}

// Every signal that another program, the terminal or a limit sends and whose default ends the
// process; those raised by a fault of the program itself are left to its sanitizers and cores.
void GiveBackRoomOnSignals() {
  for (const int signalNumber :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR})
    GiveBackRoomOn(signalNumber);
#if defined(SIGSTKFLT)  // not on every architecture (MIPS has none)
  GiveBackRoomOn(SIGSTKFLT);
#endif
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) GiveBackRoomOn(signalNumber);
}

class TPosixConsoleDevice : public TConsoleDevice {
 public:
  void WriteOutput(const char* bytes, size_t count) override {
    while (count > 0) {
      const ssize_t written = write(STDOUT_FILENO, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && WouldBlock(errno)) {
        WaitForStream(STDOUT_FILENO, POLLOUT);
        continue;
      }
      if (written <= 0) RaiseConsoleFailure(written < 0 ? errno : ENOSPC);
      bytes += written;
      count -= static_cast<size_t>(written);
    }
  }

  size_t ReadInput(char* bytes, size_t count) override {
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, bytes, count);
      if (got >= 0) return static_cast<size_t>(got);
      if (WouldBlock(errno)) {
        WaitForStream(STDIN_FILENO, POLLIN);
      } else if (errno != EINTR) {
        RaiseConsoleFailure(errno);
      }
    }
  }

  bool OutputIsConsole() override {
    if (Console < 0) Console = isatty(STDOUT_FILENO) ? 1 : 0;
    return Console == 1;
  }

 private:
  int Console = -1;
};

struct THeldInput {
  struct stat Status = {};
  bool Held = false;
};

class TPosixFileStream : public TStream {
 public:
  explicit TPosixFileStream(THeldInput& held) : HeldInput(held) {}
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
      if (got > 0) {
        total += static_cast<int32_t>(got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // Below the size the document had when it was opened, a read that fails or finds nothing is
      // a failed read (network and FUSE file systems refuse with EINVAL too). Past it the document
      // ends, and pread refuses an offset beyond what the file system can address: nothing is there.
      if (offset + total < Opened.st_size || (got < 0 && errno != EINVAL)) RaiseReadError();
      break;
    }
    return total;
  }

  bool ChangedSinceOpen() override {
    struct stat status;
    return fstat(Descriptor, &status) != 0 || !IsSameVersion(Opened, status);
  }

  int Descriptor = -1;
  struct stat Opened = {};

 private:
  THeldInput& HeldInput;
};

class TPosixOutputStream : public TOutputStream {
 public:
  explicit TPosixOutputStream(const std::string& path) : Path(path) {}
  ~TPosixOutputStream() override {
    if (Descriptor >= 0) static_cast<void>(CloseDescriptor());
  }

  void Write(const uint8_t* bytes, size_t count) override {
    while (count > 0) {
      const ssize_t written = write(Descriptor, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        static_cast<void>(CloseDescriptor());
        RaiseWriteError();
      }
      bytes += written;
      count -= static_cast<size_t>(written);
      Size += written;
    }
  }

  void Reserve(int64_t bytes) override {
#if defined(__linux__)
    // Blocks allocated ahead spare ext4 its account of each block as it is written. A file system
    // that cannot, or a disk or quota without the room, refuses, and the writes go on as they would
    // have; a refusal can still leave part of the room set aside, given back at the close.
    static_cast<void>(fallocate(Descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes));
#else
    static_cast<void>(bytes);
#endif
  }

  void Close() override {
    // The film is saved only where its name still leads to the file written and that file holds
    // every byte written: another program may have removed, renamed or cut it meanwhile. A
    // failing close can still mean lost bytes (network file systems report late).
    const bool kept = IsAtItsName() && HoldsWhatWasWritten();
    if (!CloseDescriptor() || !kept) RaiseWriteError();
  }

  int Descriptor = -1;
  bool Regular = false;  // a file, which has a size and room on a disk; not a device

 private:
  // Written at its end (O_APPEND), a file that another program cut short stays short of the bytes
  // written, whenever it was cut.
  bool HoldsWhatWasWritten() const {
    struct stat status;
    return !Regular || (fstat(Descriptor, &status) == 0 && status.st_size == Size);
  }

  bool IsAtItsName() const {
    struct stat named;
    struct stat held;
    return stat(Path.c_str(), &named) == 0 && fstat(Descriptor, &held) == 0 && IsSameFile(named, held);
  }

  // Gives back the room past the bytes written, whoever set it aside (this run, or an earlier
  // program on a file that was already empty), then closes; false when either fails.
  bool CloseDescriptor() {
    const bool givenBack = !Regular || GiveBackRoom(Descriptor, Size);
    OutputHoldingRoom.store(-1);
    const bool closed = close(Descriptor) == 0;
    Descriptor = -1;
    return givenBack && closed;
  }

  std::string Path;
  off_t Size = 0;  // bytes written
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
    HeldInput = {status, true};
    input->Descriptor = descriptor;
    input->Opened = status;
    return input;
  }

  std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) override {
    // The stream is allocated before the file is touched, so that nothing after the open can
    // run out of memory.
    auto output = std::make_unique<TPosixOutputStream>(path);
    output->Descriptor = OpenOutput(path, output->Regular);
    if (output->Descriptor < 0) RaiseCreateError(path);
    if (output->Regular) OutputHoldingRoom.store(output->Descriptor);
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
    // A name without a folder is looked up in the current one.
    const size_t cut = path.find_last_of('/');
    const std::string directory = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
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
  // Opens the output for reading and writing at its end, locks it and, as the last step, empties
  // it: a file that cannot be opened keeps what it held. -1 when it cannot be created. A file that
  // this call creates is locked like one that existed: a second Varnholt that opens it in between
  // takes the lock first or fails to, and only the holder empties it. Whether to empty it is
  // decided under the lock: the other run may have written its whole film into the file that was
  // new and empty when this one opened it. An empty file is not
  // truncated: on ext4 a truncation to 0 makes the close write the whole file out to disk (the
  // guard against zero-length files after a crash), which for a new file guards nothing and
  // costs more than the conversion.
  int OpenOutput(const std::string& path, bool& regular) {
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
    const bool refused = fstat(descriptor, &status) != 0 || (HeldInput.Held && IsSameFile(status, HeldInput.Status)) ||
                         IsStandardStream(status, STDIN_FILENO) || IsStandardStream(status, STDOUT_FILENO) ||
                         (!created && (status.st_mode & 0222) == 0) || S_ISFIFO(status.st_mode) ||
                         S_ISDIR(status.st_mode) || (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
    // Under the lock, what the file holds now decides whether it is emptied.
    struct stat locked;
    if (refused || fcntl(descriptor, F_SETFL, O_APPEND) != 0 || fstat(descriptor, &locked) != 0 ||
        (S_ISREG(locked.st_mode) && locked.st_size > 0 && !TruncateTo(descriptor, 0))) {
      close(descriptor);
      return -1;
    }
    regular = S_ISREG(locked.st_mode);
    return descriptor;
  }

  static bool IsStandardStream(const struct stat& status, int stream) {
    struct stat standard;
    return fstat(stream, &standard) == 0 && IsSameFile(status, standard);
  }

  THeldInput HeldInput;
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
  GiveBackRoomOnSignals();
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
