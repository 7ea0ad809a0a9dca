// The legacy session key (left by the last successful 0x0A authentication) and the cryptograms
// made with it.
#pragma once

namespace vorlex::desfire {

// Turns a plain block of n bytes (8 or 24) into the form the card expects from the host: each
// 8-byte block XORed with the previous output block (zero for the first), then deciphered under
// `key`, 16 bytes (single DES, or two-key Triple DES when its halves differ). out may equal plain.
void SessionCryptogram(const unsigned char* key, const unsigned char* plain, int n, unsigned char* out);

}  // namespace vorlex::desfire
