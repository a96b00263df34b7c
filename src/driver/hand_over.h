// How two threads wait for each other while they hand pieces back and forth through counters
// that each of them publishes. A thread that must wait spins a while first, as the other is
// usually about to publish, and only then sleeps; a thread that publishes wakes the other only
// where it sleeps, since a wake costs the waker a system call.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace varnholt {

struct THandOver {
  long LongestSpinMicroseconds = 0;
  std::atomic<unsigned> Sleepers{0};  // threads asleep on Changed, or about to be
  std::mutex Lock;                    // held to sleep on Changed, and to wake a sleeper
  std::condition_variable Changed;
  void (*PauseBeforeSleep)() = nullptr;  // tests only: runs between a sleeper's last look and its sleep
};

// Lets the processor know that this thread only spins, so that it spends less on it.
inline void RelaxWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// Waits until `ready` holds: spinning for at most `spinMicroseconds` (none at 0), then asleep. A
// spin that ends in sleep halves the thread's next one, and one that succeeds doubles it again up
// to the longest: a thread whose partner waits for a core busy with another program soon stops
// spending that core's time on spinning.
template <typename TReady>
void WaitUntil(THandOver& handOver, long& spinMicroseconds, TReady ready) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline = TClock::now() + std::chrono::microseconds(spinMicroseconds);
  for (unsigned spins = 1; !ready(); ++spins) {
    if (spinMicroseconds == 0 || (spins % 64 == 0 && TClock::now() >= deadline)) {
      spinMicroseconds /= 2;
      std::unique_lock<std::mutex> lock(handOver.Lock);
      handOver.Sleepers.fetch_add(1);
      while (!ready()) {
        if (handOver.PauseBeforeSleep != nullptr) handOver.PauseBeforeSleep();
        handOver.Changed.wait(lock);
      }
      handOver.Sleepers.fetch_sub(1);
      return;
    }
    RelaxWhileSpinning();
  }
  spinMicroseconds = std::min(handOver.LongestSpinMicroseconds, std::max(1L, 2 * spinMicroseconds));
}

// Sets a value that the other thread waits on, and wakes that thread if it sleeps. Every access
// is sequentially consistent: either the sleeper counts itself before this reads the count, and
// is woken, or it checks the value after this set it, and does not sleep.
template <typename T>
void Publish(THandOver& handOver, std::atomic<T>& shared, T value) {
  shared.store(value);
  if (handOver.Sleepers.load() == 0) return;
  // Taking the lock waits until a sleeper that has counted itself is asleep on Changed.
  { const std::lock_guard<std::mutex> lock(handOver.Lock); }
  handOver.Changed.notify_all();
}

}  // namespace varnholt
