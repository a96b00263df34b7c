// What the POSIX host tells of the processors the process may run on.
#include <gtest/gtest.h>
#include <sched.h>

#include "host/host.h"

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

}  // namespace
}  // namespace varnholt
