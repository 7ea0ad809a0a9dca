// Pieces the serial and network open functions share.
#pragma once

namespace vorlex::link {

// Asks the reader for its information at address 0xFF, twice at most; on success *ComAdr is the
// address it answered with. *PortHandle is set to the port before each attempt.
bool ProbeReader(int port, unsigned char* ComAdr, int* PortHandle);

}  // namespace vorlex::link
