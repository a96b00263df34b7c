// The pipe floor of a conversion: the least any two-thread converter can do. One thread writes
// SIZE output bytes through one 1 MiB buffer while a second thread reads the input once through
// its own; nothing is handed from one to the other, interleaved or decoded.
//   pipe_floor INPUT OUTPUT SIZE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "floor_output.h"

namespace {

bool ReadAll(int input) {
  std::vector<unsigned char> buffer(FloorBufferBytes);
  for (;;) {
    const ssize_t got = read(input, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pipe_floor INPUT OUTPUT SIZE\n");
    return 2;
  }
  size_t left = std::strtoull(argv[3], nullptr, 10);
  const int input = open(argv[1], O_RDONLY);
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (input < 0 || output < 0) return 1;
  bool readWell = false;
  std::thread reader([&] { readWell = ReadAll(input); });
  // What is written does not matter: one buffer, filled once and written again and again.
  std::vector<unsigned char> buffer(FloorBufferBytes);
  std::memset(buffer.data(), 0x5a, buffer.size());
  bool wroteWell = true;
  for (; left > 0 && wroteWell; left -= std::min(left, FloorBufferBytes))
    wroteWell = WriteAll(output, buffer.data(), std::min(left, FloorBufferBytes));
  reader.join();
  close(input);
  return close(output) == 0 && wroteWell && readWell ? 0 : 1;
}
