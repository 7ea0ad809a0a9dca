// The EV2 authentications, shared by the DESFire exports (native blocks) and the NTAG 424 DNA
// exports (the same commands wrapped in APDUs).
#pragma once

#include <cstdint>

namespace vorlex::desfire {

// AuthenticateEV2First (0x71, LenCap 0) when `first`, else AuthenticateEV2NonFirst (0x77), with
// AES key KeyNo. First opens an EV2 session with the TI the card sends and the counter at 0;
// NonFirst needs an EV2 session and keeps its TI and counter, with new session keys. rnd_a: the
// host's 16-byte random number, or null to draw it from the operating system (tests replay an
// exchange with a known one). Returns as the exports do.
int AuthenticateEv2(unsigned char* ComAdr, int CID, int KeyNo, const unsigned char* Key,
                    unsigned char* ErrorCode, int port, bool first, bool wrapped, const uint8_t* rnd_a);

}  // namespace vorlex::desfire
