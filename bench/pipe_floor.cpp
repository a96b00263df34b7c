// The pipe floor of a conversion: the least any two-thread converter can do. One thread writes
// SIZE output bytes through one 1 MiB buffer while a second thread reads the input once through
// its own; nothing is handed from one to the other, interleaved or decoded.
//   pipe_floor INPUT OUTPUT SIZE [reserve]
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
  TFloorFiles files;
  if (const int status = OpenFloorFiles(argc, argv, files)) return status;
  bool readWell = false;
  std::thread reader([&] { readWell = ReadAll(files.Input); });
  // What is written does not matter: one buffer, filled once and written again and again.
  std::vector<unsigned char> buffer(FloorBufferBytes);
  std::memset(buffer.data(), 0x5a, buffer.size());
  const bool wroteWell = WriteRepeatedly(files.Output, buffer.data(), files.Size);
  reader.join();
  close(files.Input);
  return close(files.Output) == 0 && wroteWell && readWell ? 0 : 1;
}
