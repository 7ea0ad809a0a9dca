// Winsock for the emulator: started once for the process, before the first socket, and never
// stopped (a test process may hold sockets until its very end).
#pragma once

namespace vorlex::sim {

void StartSockets();

}  // namespace vorlex::sim
