// Pieces the network connection functions and the keepalive threads share.
#pragma once

namespace vorlex::link {

// Makes sure the keepalive thread runs (starting it when none does) and takes at least one more
// pass; false when no thread could be started (or the library is unloading).
bool StartKeepaliveThread();
// Stops and joins the keepalive thread.
void StopKeepaliveThreads();

// Takes the busy flag of a network index, waiting at most wait_ms for its holder (a send step or a
// keepalive, each of which holds it for at most about 1 s); false when it stayed taken.
bool TakeBusy(int port, int wait_ms);

}  // namespace vorlex::link
