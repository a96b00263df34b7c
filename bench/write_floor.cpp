// The write floor of a conversion: SIZE output bytes written through one 1 MiB buffer, and
// nothing read. What is left of a conversion once reading, decoding and interleaving cost nothing.
//   write_floor INPUT OUTPUT SIZE [reserve]   (INPUT is opened, as by the others, but never read)
#include <vector>

#include "floor_output.h"

int main(int argc, char** argv) {
  TFloorFiles files;
  if (const int status = OpenFloorFiles(argc, argv, files)) return status;
  close(files.Input);
  const std::vector<unsigned char> buffer(FloorBufferBytes);
  if (!WriteRepeatedly(files.Output, buffer.data(), files.Size)) return 1;
  return close(files.Output) == 0 ? 0 : 1;
}
