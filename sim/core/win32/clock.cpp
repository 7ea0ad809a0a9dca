#include "core/clock.h"

#include <windows.h>

namespace vorlex::sim {
namespace {

constexpr Nanos kNanosPerMs = 1'000'000;

int64_t CounterFrequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

}  // namespace

Nanos Now() {
  static const int64_t frequency = CounterFrequency();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const int64_t seconds = c.QuadPart / frequency;
  return seconds * 1'000'000'000 + (c.QuadPart % frequency) * 1'000'000'000 / frequency;
}

bool SleepUntil(Nanos deadline, Descriptor wake_fd) {
  // Long waits sleep in select so that a stop request ends them; the last stretch yields until the
  // deadline, since Windows' sleeps are too coarse to keep paced bytes on their slots.
  for (;;) {
    const Nanos left = deadline - Now();
    if (left <= 0) return true;
    if (wake_fd >= 0 && left > 2 * kNanosPerMs) {
      std::vector<char> ready;
      if (WaitReadable({wake_fd}, static_cast<int>(left / kNanosPerMs) - 1, &ready) && ready[0]) return false;
      continue;
    }
    Sleep(0);
  }
}

}  // namespace vorlex::sim
