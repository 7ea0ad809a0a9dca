// CMAC (NIST SP 800-38B) over any BlockCipher: the message authentication of DESFire EV1 sessions
// and of key diversification.
#ifndef VORLEX_CRYPTO_CMAC_H
#define VORLEX_CRYPTO_CMAC_H

#include "crypto/block_cipher.h"

namespace vorlex::crypto {

// Holds a reference to the cipher, which must outlive it, and the subkeys K1, K2 derived from it
// (doubling in GF(2^b) with Rb 0x87 for 16-byte and 0x1B for 8-byte blocks), wiped on destruction.
class Cmac {
 public:
  explicit Cmac(const BlockCipher& c);
  ~Cmac();
  Cmac(const Cmac&) = delete;
  Cmac& operator=(const Cmac&) = delete;

  size_t BlockSize() const { return b_; }

  // The CMAC of msg[0..n) from a zero start: BlockSize() bytes to mac. n may be 0.
  void Compute(const uint8_t* msg, size_t n, uint8_t* mac) const;

  // The same with iv (BlockSize() bytes) as the chaining start instead of zero; iv := the full CMAC,
  // which DESFire EV1 keeps as the vector of the session's next operation.
  void ComputeChained(uint8_t* iv, const uint8_t* msg, size_t n) const;

  // The CMAC of a message the caller has padded to whole blocks itself (key diversification pads to
  // a fixed length): n is a non-zero multiple of BlockSize(); `padded` tells whether the last block
  // ends in 10* padding (finished with K2) or is all message (K1). Zero start.
  void ComputePadded(const uint8_t* msg, size_t n, bool padded, uint8_t* mac) const;

 private:
  // CBC-MAC from x over the whole blocks of msg[0..n_whole), then over last XOR subkey.
  void Finish(uint8_t* x, const uint8_t* msg, size_t n_whole, const uint8_t* last,
              const uint8_t* subkey) const;

  const BlockCipher& c_;
  size_t b_;
  uint8_t k1_[16];
  uint8_t k2_[16];
};

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_CMAC_H
