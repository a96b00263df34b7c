// The streams of a run: the input document, read at any offset, and the output file, written
// front to back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnholt {

// The input document. The stream keeps its own position: reads at it advance it, and a channel
// can be read from its own place in the file without moving the position.
class TStream {
 public:
  virtual ~TStream() = default;
  // Copies up to count bytes from the given offset; returns how many were copied, fewer at the
  // end of the file (none past it). A read that fails (a failing disk, a network file system
  // gone away) is no end of the file: EReadError "Stream read error".
  virtual int32_t ReadAt(int64_t offset, void* destination, int32_t count) = 0;
  // Whether the file's size or modification time differs from what it was at open: another
  // program has written it, and what was read is of no one version of the document.
  virtual bool ChangedSinceOpen() = 0;

  // ReadAt the position, which then advances by as many bytes as were copied.
  int32_t Read(void* destination, int32_t count);
  // Moves the position by a signed offset. Past the end is allowed (a move beyond the largest
  // position stops there, as far past the end as any); a move before the start fails silently
  // and leaves the position as it was.
  void SeekFromCurrent(int64_t offset) noexcept;
  int64_t Position() const noexcept { return Offset; }
  void SetPosition(int64_t position) noexcept { Offset = position < 0 ? Offset : position; }

 private:
  int64_t Offset = 0;
};

// The output file, written front to back and closed once.
class TOutputStream {
 public:
  virtual ~TOutputStream() = default;
  // Writes all bytes. When the file takes fewer (a full disk), it is closed, keeping what it took,
  // and EWriteError "Stream write error" is raised.
  virtual void Write(const uint8_t* bytes, size_t count) = 0;
  // Sets room aside on the disk for a file of `bytes` bytes, where the system can, leaving the
  // file's size as it is: writing into room set aside spares the file system its bookkeeping of
  // each block as it is written. Room the file does not fill is given back when it is closed.
  // Nothing is reported: without room set aside, the writes find what room there is.
  virtual void Reserve(int64_t /*bytes*/) {}
  // Closes the file; EWriteError when closing reports lost bytes. A stream released without
  // Close closes its file quietly.
  virtual void Close() = 0;
};

}  // namespace varnholt
