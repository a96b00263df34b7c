// The write floor of a conversion: SIZE output bytes written through one 1 MiB buffer, and
// nothing read. What is left of a conversion once reading, decoding and interleaving cost nothing.
//   write_floor INPUT OUTPUT SIZE   (INPUT is opened, as by the others, but never read)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floor_output.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_floor INPUT OUTPUT SIZE\n");
    return 2;
  }
  size_t left = std::strtoull(argv[3], nullptr, 10);
  const int input = open(argv[1], O_RDONLY);
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (input < 0 || output < 0) return 1;
  close(input);
  std::vector<unsigned char> buffer(FloorBufferBytes);
  for (; left > 0; left -= std::min(left, FloorBufferBytes))
    if (!WriteAll(output, buffer.data(), std::min(left, FloorBufferBytes))) return 1;
  return close(output) == 0 ? 0 : 1;
}
