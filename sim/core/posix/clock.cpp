#include "core/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace vorlex::sim {
namespace {

constexpr Nanos kNanosPerMs = 1'000'000;

}  // namespace

Nanos Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool SleepUntil(Nanos deadline, Descriptor wake_fd) {
  // Long waits sleep in poll so that a stop request ends them; the last stretch is an absolute
  // sleep, which keeps paced bytes on their slots instead of drifting by poll's millisecond grain.
  for (;;) {
    const Nanos left = deadline - Now();
    if (left <= 0) return true;
    if (wake_fd >= 0 && left > 2 * kNanosPerMs) {
      pollfd p{static_cast<int>(wake_fd), POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left / kNanosPerMs) - 1);
      if (r > 0) return false;
      continue;
    }
    timespec ts{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    return true;
  }
}

}  // namespace vorlex::sim
