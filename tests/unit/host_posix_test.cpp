// What the POSIX host tells of the processors the process may run on, how it moves a thread, and
// the room it sets aside on the disk for an output.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "runtime/file_system.h"
#include "runtime/streams.h"

namespace varnholt {
namespace {

// The affinity asked is that of the calling thread, which a process's threads inherit: held to
// one processor, the host reports one; given its processors back, it reports them as before.
TEST(PosixHost, OneProcessorWhenTheAffinityAllowsOne) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const bool pinned = HostHasOneProcessor();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_TRUE(pinned);
  EXPECT_EQ(HostHasOneProcessor(), CPU_COUNT(&before) == 1);
}

// Held to two processors and running on the first, a thread that leaves it runs on the second
// and may again run on both; held to one, it stays. A processor it may not run on, or none,
// changes nothing.
TEST(PosixHost, LeavingAProcessorMovesTheThreadAndGivesItsAffinityBack) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) allowed.push_back(c);
  const auto holdTo = [](std::initializer_list<int> processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : processors) CPU_SET(c, &set);
    EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    return set;
  };
  const auto affinity = [] {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
  };

  const cpu_set_t one = holdTo({allowed[0]});
  for (const int processor : {allowed[0], -1, CPU_SETSIZE}) {
    HostLeaveProcessor(processor);
    EXPECT_EQ(HostCurrentProcessor(), allowed[0]) << processor;
    const cpu_set_t after = affinity();
    EXPECT_TRUE(CPU_EQUAL(&after, &one)) << processor;
  }
  if (allowed.size() >= 2) {
    // Held to the first alone it runs there; given the second too, it is not moved.
    const cpu_set_t two = holdTo({allowed[0], allowed[1]});
    HostLeaveProcessor(allowed[0]);
    const int ranOn = HostCurrentProcessor();
    const cpu_set_t after = affinity();
    EXPECT_EQ(ranOn, allowed[1]);
    EXPECT_TRUE(CPU_EQUAL(&after, &two));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  if (allowed.size() < 2) GTEST_SKIP() << "one processor: no thread to move";
}

// The room set aside for a film is given back when the film ends short of it: at close, and when
// the stream is released without closing (after a failure). The bytes written stay, and the
// blocks past them are freed.
TEST(PosixHost, RoomSetAsideForAnOutputThatEndsShortIsGivenBack) {
  char directory[] = "/tmp/varnholt-room-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string path = std::string(directory) + "/art.flm";
  constexpr int64_t Room = int64_t{8} << 20;
  const auto status = [&] {
    struct stat file = {};
    EXPECT_EQ(stat(path.c_str(), &file), 0);
    return file;
  };
  const std::vector<uint8_t> bytes(4096, 0x5a);
  bool setAside = true;
  for (const bool closed : {true, false}) {
    {
      const std::unique_ptr<TOutputStream> output = HostFileSystem().CreateOutput(path);
      output->Reserve(Room);
      // ext4, XFS, btrfs and tmpfs set room aside, without a change of size.
      setAside = setAside && status().st_blocks * 512 >= Room;
      EXPECT_EQ(status().st_size, 0);
      output->Write(bytes.data(), bytes.size());
      if (closed) output->Close();
    }
    EXPECT_EQ(status().st_size, 4096) << closed;
    EXPECT_LT(status().st_blocks * 512, Room / 2) << closed;
  }
  EXPECT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(rmdir(directory), 0);
  if (!setAside) GTEST_SKIP() << "the file system of /tmp sets no room aside";
}

}  // namespace
}  // namespace varnholt
