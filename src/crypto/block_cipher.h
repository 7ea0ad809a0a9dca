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

  // CBC encryption over the whole blocks of in[0..n): each block is XORed into iv and iv enciphered
  // in place, then copied to out unless out is null (a CBC-MAC wants only the last state). The
  // chaining modes and CMAC run on it; kinds with a faster chained form override it, the default
  // runs EncryptBlock block by block.
  virtual void CbcEncryptBlocks(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) const;

 protected:
  BlockCipher() = default;
  // Copies would leave extra copies of the key schedule about.
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;
};

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_BLOCK_CIPHER_H
