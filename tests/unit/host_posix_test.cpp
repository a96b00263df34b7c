// What the POSIX host tells of the processors the process may run on, how it moves a thread, and
// the room it sets aside on the disk for an output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/file_status_posix.h"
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
    // Given the second too, it leaves the first and gets both back: the system may place it on
    // either from then on.
    const cpu_set_t two = holdTo({allowed[0], allowed[1]});
    HostLeaveProcessor(allowed[0]);
    const int ranOn = HostCurrentProcessor();
    const cpu_set_t after = affinity();
    EXPECT_TRUE(ranOn == allowed[0] || ranOn == allowed[1]) << ranOn;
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

// A file is one by its inode and its device together: inode numbers repeat from one file system to
// the next (a console redirected from a file elsewhere is no output). A document is the version
// opened while its size and both its times stand to the nanosecond: a rewrite within the same
// second, a time set back (touch -r) after a write or a cut, each changes one of them.
TEST(PosixHost, FilesAreTheSameByDeviceAndInodeAndVersionsBySizeAndBothTimes) {
  struct stat opened = {};
  opened.st_dev = 2049;
  opened.st_ino = 131;
  opened.st_size = 5000;
  opened.st_mtim = {1700000000, 250};
  opened.st_ctim = {1700000000, 500};
  const struct {
    const char* Name;
    void (*Change)(struct stat&);
    bool SameFile;
    bool SameVersion;
  } cases[] = {
      {"unchanged", [](struct stat&) {}, true, true},
      {"another device, the same inode", [](struct stat& s) { s.st_dev = 2050; }, false, true},
      {"another inode", [](struct stat& s) { s.st_ino = 132; }, false, true},
      {"another size", [](struct stat& s) { s.st_size = 4999; }, true, false},
      {"modified a second later", [](struct stat& s) { s.st_mtim.tv_sec += 1; }, true, false},
      {"modified within the same second", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }, true, false},
      {"changed a second later", [](struct stat& s) { s.st_ctim.tv_sec += 1; }, true, false},
      {"changed within the same second", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }, true, false},
      {"read since (its access time)", [](struct stat& s) { s.st_atim.tv_sec += 1; }, true, true},
  };
  for (const auto& test : cases) {
    struct stat now = opened;
    test.Change(now);
    EXPECT_EQ(IsSameFile(opened, now), test.SameFile) << test.Name;
    EXPECT_EQ(IsSameVersion(opened, now), test.SameVersion) << test.Name;
  }
}

// The stored name of an entry, named by an absolute path, by a relative one, or alone: looked up
// in the current folder then.
TEST(PosixHost, FindsTheStoredNameByAnyPath) {
  char directory[] = "/tmp/varnholt-name-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string folder = directory;
  ASSERT_EQ(mkdir((folder + "/Art").c_str(), 0777), 0);
  const int file = open((folder + "/Art/Hero.psd").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(file, 0);
  close(file);
  char* const previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(directory), 0);
  for (const std::string& path :
       {folder + "/Art/Hero.psd", std::string("Art/Hero.psd"), std::string("./Art/Hero.psd")}) {
    std::string stored;
    EXPECT_TRUE(HostFileSystem().FindStoredName(path, stored)) << path;
    EXPECT_EQ(stored, "Hero.psd") << path;
  }
  ASSERT_EQ(chdir("Art"), 0);
  std::string stored;
  EXPECT_TRUE(HostFileSystem().FindStoredName("Hero.psd", stored));
  EXPECT_EQ(stored, "Hero.psd");
  EXPECT_FALSE(HostFileSystem().FindStoredName("Villain.psd", stored));
  ASSERT_EQ(chdir(previous), 0);
  std::free(previous);
  EXPECT_EQ(unlink((folder + "/Art/Hero.psd").c_str()), 0);
  EXPECT_EQ(rmdir((folder + "/Art").c_str()), 0);
  EXPECT_EQ(rmdir(directory), 0);
}

}  // namespace
}  // namespace varnholt
