// What the streaming floor programs share: their arguments (INPUT OUTPUT SIZE [reserve]), their
// 1 MiB buffer, and the writing of every byte given. With "reserve" the output's room is set aside
// before the first write, keeping the file's size, as Varnholt does: ext4 then keeps no account of
// each block as it is written, so a floor without it is a floor of another kind of writing.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr size_t FloorBufferBytes = size_t{1} << 20;

struct TFloorFiles {
  int Input = -1;
  int Output = -1;
  size_t Size = 0;  // output bytes to write
};

// Opens INPUT for reading, creates or empties OUTPUT and, when asked, sets its room aside; the exit
// status to end with (2 for a wrong command line, 1 for a file that cannot be opened) or 0.
inline int OpenFloorFiles(int argc, char** argv, TFloorFiles& files) {
  const bool reserve = argc == 5 && std::strcmp(argv[4], "reserve") == 0;
  if (argc != 4 && !reserve) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT SIZE [reserve]\n", argv[0]);
    return 2;
  }
  files.Size = std::strtoull(argv[3], nullptr, 10);
  files.Input = open(argv[1], O_RDONLY);
  files.Output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (files.Input < 0 || files.Output < 0) return 1;
  // As Varnholt does, a file system that cannot set room aside only leaves the writes as they were.
  if (reserve) static_cast<void>(fallocate(files.Output, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(files.Size)));
  return 0;
}

inline bool WriteAll(int output, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(output, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Writes `count` bytes of the 1 MiB buffer, again and again.
inline bool WriteRepeatedly(int output, const unsigned char* buffer, size_t count) {
  for (; count > 0; count -= std::min(count, FloorBufferBytes))
    if (!WriteAll(output, buffer, std::min(count, FloorBufferBytes))) return false;
  return true;
}
