// The hand-over between the two threads of a conversion, at the one moment that can lose a wake:
// a sleeper that has counted itself and found nothing published, but is not yet asleep, while the
// other thread publishes. A pause point holds the sleeper there.
#include "driver/hand_over.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace varnholt {
namespace {

using namespace std::chrono_literals;

struct TBrink {
  THandOver HandOver;         // no spin: every wait sleeps
  std::atomic<int> Value{0};  // what the sleeper waits for: 1
  std::atomic<int> Looks{0};  // the sleeper's looks at Value
  int LooksBeforeSleep = -1;  // as it first came to the brink of its sleep
  std::thread Publisher;      // publishes 1, started at that brink
  std::atomic<bool> Published{false};
};
TBrink* Brink = nullptr;

// Runs in the sleeper, holding the hand-over's lock, at the brink of each sleep; publishes at the
// first. A sound hand-over holds the publisher until the sleeper sleeps; where the publisher gets
// through at once, it is given the time to, so that its wake comes before the sleep.
void PublishAtTheBrink() {
  if (Brink->Publisher.joinable()) return;
  Brink->LooksBeforeSleep = Brink->Looks.load();
  Brink->Publisher = std::thread([] {
    Publish(Brink->HandOver, Brink->Value, 1);
    Brink->Published.store(true);
  });
  for (int waited = 0; waited < 200 && !Brink->Published.load(); ++waited) std::this_thread::sleep_for(1ms);
}

TEST(HandOver, APublishAtTheBrinkOfTheOthersSleepWakesIt) {
  TBrink brink;
  Brink = &brink;
  brink.HandOver.PauseBeforeSleep = PublishAtTheBrink;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    long spinMicroseconds = 0;
    WaitUntil(brink.HandOver, spinMicroseconds, [&] {
      ++brink.Looks;
      return brink.Value.load() == 1;
    });
    woke.store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!woke.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const bool wokeInTime = woke.load();
  if (!wokeInTime) {
    // The wake was lost: a second one lets the test end.
    { const std::lock_guard<std::mutex> lock(brink.HandOver.Lock); }
    brink.HandOver.Changed.notify_all();
  }
  sleeper.join();
  brink.Publisher.join();
  Brink = nullptr;
  EXPECT_TRUE(wokeInTime) << "the sleeper missed the wake of a publish made before it slept";
  // With no spin the sleeper looks once, then once more under the lock, and sleeps.
  EXPECT_EQ(brink.LooksBeforeSleep, 2);
  EXPECT_EQ(brink.HandOver.Sleepers.load(), 0u);
}

}  // namespace
}  // namespace varnholt
