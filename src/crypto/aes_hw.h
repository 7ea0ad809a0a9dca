// The AES instructions of x86 CPUs, reached only through Aes128. On other architectures Available()
// is false and the rest is never called.
#ifndef VORLEX_CRYPTO_AES_HW_H
#define VORLEX_CRYPTO_AES_HW_H

#include <cstddef>
#include <cstdint>

namespace vorlex::crypto::aes_hw {

// Whether this CPU has the AES instructions (and SSE2 under them); asked once.
bool Available();

// enc: the 11 round keys of key; dec: those of the equivalent inverse cipher, in the order
// deciphering uses them.
void ExpandKey(const uint8_t key[16], uint8_t enc[176], uint8_t dec[176]);
void Encrypt(const uint8_t enc[176], const uint8_t* in, uint8_t* out);
void Decrypt(const uint8_t dec[176], const uint8_t* in, uint8_t* out);
// BlockCipher::CbcEncryptBlocks with these keys: the whole blocks of in[0..n), out may be null.
void CbcEncrypt(const uint8_t enc[176], uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n);

}  // namespace vorlex::crypto::aes_hw

#endif  // VORLEX_CRYPTO_AES_HW_H
