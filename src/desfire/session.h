// SessionKey (left by the last successful authentication) and the cryptograms made with it.
#pragma once

#include "link/state.h"

namespace vorlex::desfire {

// Turns a plain block of n bytes (8 or 24) into the form the card expects from the host: each
// 8-byte block XORed with the previous output block (zero for the first), then deciphered under
// the connection's SessionKey (single DES, or two-key Triple DES when its halves differ). out may
// equal plain. The caller holds the connection's lock.
void SessionCryptogram(link::Context& context, const unsigned char* plain, int n, unsigned char* out);

}  // namespace vorlex::desfire
