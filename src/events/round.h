// One poll round: the walks of the chosen families in their order, each holding the connection for
// itself. The monitor runs rounds one after another; ScanCards runs one.
#pragma once

#include <vector>

#include "events/walk.h"
#include "platform/function_ref.h"

namespace vorlex::events {

inline constexpr int kAbandoned = -1;  // a round that `stopping` cut short

// How a dead link fails: no answer, a broken connection, a device gone.
inline bool DeadLink(int result) { return result == RESULT_COMM_ERROR || result == RESULT_NO_PORT; }

// After each walk, with no lock held, `after_walk(seen, polled)` gets the cards it saw and the
// families whose walk ended complete. Returns RESULT_OK, the result of a walk that failed as a dead
// link fails (the round ends there), or kAbandoned when `stopping()` said so before a walk.
// *failure: the first result of a walk that ended short otherwise (RESULT_OK when none did).
int PollRound(int port, int families, platform::FunctionRef<bool()> stopping,
              platform::FunctionRef<void(const std::vector<SeenCard>&, int)> after_walk, int* failure);

}  // namespace vorlex::events
