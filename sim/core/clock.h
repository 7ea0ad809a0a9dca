// Monotonic time in nanoseconds, and waits that a server's stop request cuts short.
#pragma once

#include <cstdint>

#include "core/wait.h"

namespace vorlex::sim {

using Nanos = int64_t;

Nanos Now();

// Waits until the monotonic clock reaches `deadline`. Returns false, early, when `wake_fd` becomes
// readable (the server is stopping); -1 waits without that check.
bool SleepUntil(Nanos deadline, Descriptor wake_fd);

}  // namespace vorlex::sim
