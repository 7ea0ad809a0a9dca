// How the emulator program learns that it should stop: SIGINT or SIGTERM on POSIX, Ctrl+C, Ctrl+Break
// or the console closing on Windows.
#pragma once

namespace vorlex::sim {

// Call before any thread starts, so that only WaitForStopRequest sees the request.
void CatchStopRequests();
void WaitForStopRequest();

}  // namespace vorlex::sim
