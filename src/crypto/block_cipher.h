// A keyed block cipher, the common face of AES-128 and (Triple) DES for the chaining modes and CMAC
// that DESFire sessions run over either.
#ifndef VORLEX_CRYPTO_BLOCK_CIPHER_H
#define VORLEX_CRYPTO_BLOCK_CIPHER_H

#include <cstddef>
#include <cstdint>

namespace vorlex::crypto {

// The key is fixed at construction; the destructors of the concrete kinds wipe their schedules.
// Encrypt and decrypt are const and keep no state between calls, so one object may serve several
// threads at once.
class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  virtual size_t BlockSize() const = 0;                                  // 8 or 16
  virtual void EncryptBlock(const uint8_t* in, uint8_t* out) const = 0;  // in may equal out
  virtual void DecryptBlock(const uint8_t* in, uint8_t* out) const = 0;

 protected:
  BlockCipher() = default;
  // Copies would leave extra copies of the key schedule about.
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;
};

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_BLOCK_CIPHER_H
