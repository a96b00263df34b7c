/*
 * In-memory fakes of the console, file system and byte stream for tests. Each records what the
 * program asked of it and can be set to fail on a chosen call. The file system refuses a new input
 * while `HeldInput` names one; the input stream clears `HeldInput` when it is destroyed. The file
 * system also shares one `OutputOpen` flag with its output stream, and once Close or a full disk
 * drops that flag, every later write raises.
 */
#include "support/memory_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/failure.h"

namespace varnholt::fixtures {

void TMemoryConsoleDevice::WriteOutput(const char* bytes, size_t count) {
  // The count is of writes already accepted, so with `FailWritesAfter` 2 the third write raises
  // and appends nothing.
  if (FailWritesAfter >= 0 && WriteSizes.size() >= static_cast<size_t>(FailWritesAfter)) RaiseInOutError(32, false);
  WriteSizes.push_back(count);
  Output.append(bytes, count);
}

size_t TMemoryConsoleDevice::ReadInput(char* bytes, size_t count) {
  // At the end of the input, `take` is 0, which reports that nothing more can be read.
  const size_t take = std::min(count, Input.size() - InputRead);
  std::memcpy(bytes, Input.data() + InputRead, take);
  InputRead += take;
  return take;
}

namespace {

// Releasing the hold on destruction lets the same path be opened again, or created as output, once
// the program drops the stream.
class THeldStream : public TBytesStream {
 public:
  THeldStream(Bytes bytes, std::string& held) : TBytesStream(std::move(bytes)), Held(held) {}
  ~THeldStream() override { Held.clear(); }

 private:
  std::string& Held;
};

// The lookup key is upper-cased, so `StoredNames` must be keyed in upper case to be found.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::unique_ptr<TStream> TMemoryFileSystem::OpenInput(const std::string& path) {
  const auto file = Files.find(path);
  // The open also fails while any earlier input stream is still alive.
  if (file == Files.end() || !HeldInput.empty()) RaiseOpenError(path);
  auto input = std::make_unique<THeldStream>(file->second, HeldInput);
  HeldInput = path;
  return input;
}

namespace {

// Writes append to the file's bytes as far as the disk has room; a full disk closes the file.
class TMemoryOutputStream : public TOutputStream {
 public:
  TMemoryOutputStream(TMemoryFileSystem& fileSystem, Bytes& file) : FileSystem(fileSystem), File(file) {
    FileSystem.OutputOpen = true;
  }
  ~TMemoryOutputStream() override { FileSystem.OutputOpen = false; }

  void Write(const uint8_t* bytes, size_t count) override {
    // A write after Close or after the disk filled raises without recording its size.
    if (!FileSystem.OutputOpen) RaiseWriteError();
    FileSystem.WriteSizes.push_back(count);
    // The room left is clamped at zero. For example, with `DiskRoom` 10, a file of 8 bytes and a
    // write of 5, only 2 bytes are kept, then the file closes and the write raises.
    const size_t room = FileSystem.DiskRoom - std::min(FileSystem.DiskRoom, File.size());
    File.insert(File.end(), bytes, bytes + std::min(count, room));
    if (count > room) {
      FileSystem.OutputOpen = false;
      RaiseWriteError();
    }
  }

  void Reserve(int64_t bytes) override { FileSystem.Reserved.push_back(bytes); }

  void Close() override { FileSystem.OutputOpen = false; }

 private:
  TMemoryFileSystem& FileSystem;
  Bytes& File;
};

}  // namespace

std::unique_ptr<TOutputStream> TMemoryFileSystem::CreateOutput(const std::string& path) {
  Saves.push_back(path);
  // The attempt is logged in `Saves` even when refused, and a refused path keeps its bytes.
  if (path == HeldInput || ReadOnly.count(path) != 0) RaiseCreateError(path);
  // As on a real host, everything is allocated before the file is emptied.
  Bytes& file = Files[path];
  auto output = std::make_unique<TMemoryOutputStream>(*this, file);
  file.clear();
  return output;
}

std::string TMemoryFileSystem::ExpandPath(const std::string& path) {
  if (path.empty()) return std::string();
  const char delimiter = PathSyntax.Delimiter;
  // With drives, "C:x" counts as absolute, while "a.psd" in directory "C:\w" becomes "C:\w\a.psd".
  const bool absolute = path.front() == delimiter || (PathSyntax.HasDrives && path.size() > 1 && path[1] == ':');
  return absolute ? path : CurrentDirectory + delimiter + path;
}

bool TMemoryFileSystem::FindStoredName(const std::string& path, std::string& storedName) {
  Lookups.push_back(path);
  const auto entry = StoredNames.find(Upper(path));
  // On a miss, `storedName` keeps what it held.
  if (entry == StoredNames.end()) return false;
  storedName = entry->second;
  return true;
}

int32_t TBytesStream::ReadAt(int64_t offset, void* destination, int32_t count) {
  const int read = Reads++;
  // Failed reads are counted too, and only the first failing offset is remembered.
  if (FailReadsAfter >= 0 && read >= FailReadsAfter) {
    if (FailedOffset < 0) FailedOffset = offset;
    RaiseReadError();
  }
  const int64_t size = static_cast<int64_t>(Content.size());
  if (count <= 0 || offset < 0 || offset >= size) return 0;
  // For example, with content of 10 bytes, offset 8 and count 5, the read delivers 2 bytes.
  const int32_t take = static_cast<int32_t>(count < size - offset ? count : size - offset);
  std::memcpy(destination, Content.data() + offset, static_cast<size_t>(take));
  return take;
}

const TPathSyntax WindowsPathSyntax = {'\\', true, NoLeadBytes};

}  // namespace varnholt::fixtures
