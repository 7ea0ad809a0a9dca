// Cipher block chaining over any BlockCipher, with the vector carried by the caller so that a chain
// can go on across calls (DESFire EV1 sessions keep one running vector).
#ifndef VORLEX_CRYPTO_BLOCK_MODES_H
#define VORLEX_CRYPTO_BLOCK_MODES_H

#include "crypto/block_cipher.h"

namespace vorlex::crypto {

// n is a multiple of c.BlockSize() (a trailing partial block is left alone); iv holds BlockSize()
// bytes and ends as the last cipher block (the last of out when encrypting, of in when decrypting),
// so the next call continues the chain. out may equal in.
void CbcEncrypt(const BlockCipher& c, uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n);
void CbcDecrypt(const BlockCipher& c, uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n);

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_BLOCK_MODES_H
