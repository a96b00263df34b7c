// The stream floor of a conversion: the least any converter can do. Reads the input once and
// writes SIZE output bytes, both through one 1 MiB buffer: each chunk read is written out, and once
// the input ends the buffer is written again until SIZE bytes are out.
//   stream_floor INPUT OUTPUT SIZE [reserve]
#include <vector>

#include "floor_output.h"

int main(int argc, char** argv) {
  TFloorFiles files;
  if (const int status = OpenFloorFiles(argc, argv, files)) return status;
  std::vector<unsigned char> buffer(FloorBufferBytes);
  size_t left = files.Size;
  for (;;) {
    const ssize_t got = read(files.Input, buffer.data(), buffer.size());
    if (got < 0) return 1;
    if (got == 0) break;
    const size_t put = std::min(left, static_cast<size_t>(got));
    if (!WriteAll(files.Output, buffer.data(), put)) return 1;
    left -= put;
  }
  close(files.Input);
  if (!WriteRepeatedly(files.Output, buffer.data(), left)) return 1;
  return close(files.Output) == 0 ? 0 : 1;
}
