// What the streaming floor programs share: their arguments (INPUT OUTPUT SIZE), their 1 MiB
// buffer, and the writing of every byte given.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

constexpr size_t FloorBufferBytes = size_t{1} << 20;

struct TFloorFiles {
  int Input = -1;
  int Output = -1;
  size_t Size = 0;  // output bytes to write
};

// Opens INPUT for reading and creates or empties OUTPUT; the exit status to end with (2 for a
// wrong command line, 1 for a file that cannot be opened) or 0.
inline int OpenFloorFiles(int argc, char** argv, TFloorFiles& files) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT SIZE\n", argv[0]);
    return 2;
  }
  files.Size = std::strtoull(argv[3], nullptr, 10);
  files.Input = open(argv[1], O_RDONLY);
  files.Output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return files.Input < 0 || files.Output < 0 ? 1 : 0;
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
