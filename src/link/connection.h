// Pieces the serial and network open functions share.
#pragma once

namespace vorlex::link {

struct Context;

// GetReaderInformation on `connection`, whose lock the caller holds.
int ReaderInformation(Context& connection, unsigned char* ComAdr, unsigned char* InfoWord1,
                      unsigned char* InfoByte, unsigned char* InfoWord2, unsigned char* ScanTime, int port);

// Asks the reader for its information at address 0xFF, twice at most, on the connection an open
// holds; on success *ComAdr is the address it answered with. *PortHandle is set to the port before
// each attempt.
bool ProbeReader(Context& connection, int port, unsigned char* ComAdr, int* PortHandle);

}  // namespace vorlex::link
