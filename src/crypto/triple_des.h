// DES, two-key and three-key Triple DES as a BlockCipher, on the DES block of des.h.
#ifndef VORLEX_CRYPTO_TRIPLE_DES_H
#define VORLEX_CRYPTO_TRIPLE_DES_H

#include <array>

#include "crypto/block_cipher.h"
#include "crypto/des.h"

namespace vorlex::crypto {

// key_len 8: DES with K1. 16: two-key Triple DES, K1 K2 K1 (equal halves: DES with K1). 24:
// three-key Triple DES, K1 K2 K3 (all three equal: DES with K1). Repeated keys take the same three
// passes as any other, so the time taken does not tell them apart. Enciphering is E(K1) D(K2) E(K3),
// deciphering D(K3) E(K2) D(K1). Parity bits are ignored. Any other key_len is a caller's fault and
// throws std::invalid_argument (reading a fixed 8, 16 or 24 bytes from a shorter key would run past
// it).
class TripleDes final : public BlockCipher {
 public:
  TripleDes(const uint8_t* key, size_t key_len);
  ~TripleDes() override;

  size_t BlockSize() const override { return 8; }
  void EncryptBlock(const uint8_t* in, uint8_t* out) const override;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const override;

 private:
  bool single_;
  // enc_: K1 forward, K2 backward, K3 forward; dec_: K3 backward, K2 forward, K1 backward. Single DES
  // uses the first of each.
  std::array<des_fast::Schedule, 3> enc_;
  std::array<des_fast::Schedule, 3> dec_;
};

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_TRIPLE_DES_H
