// AES-128 (FIPS-197) as a BlockCipher, in constant time: the S-box is the inversion in GF(2^8)
// computed with fixed operations on eight bytes at once, never a table indexed by key or data. On
// x86 CPUs with the AES instructions (asked at run time) those do the rounds instead; both forms
// give the same bytes.
#ifndef VORLEX_CRYPTO_AES_H
#define VORLEX_CRYPTO_AES_H

#include "crypto/block_cipher.h"

namespace vorlex::crypto {

class Aes128 final : public BlockCipher {
 public:
  enum class Engine {
    kAuto,      // the AES instructions when the CPU has them, else the portable form
    kPortable,  // always the portable form (tests hold the two against each other)
  };

  explicit Aes128(const uint8_t key[16]) : Aes128(key, Engine::kAuto) {}
  Aes128(const uint8_t key[16], Engine engine);
  ~Aes128() override;

  // True when kAuto runs on the AES instructions on this CPU.
  static bool HardwareAvailable();
  bool UsesHardware() const { return hardware_; }

  size_t BlockSize() const override { return 16; }
  void EncryptBlock(const uint8_t* in, uint8_t* out) const override;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const override;
  void CbcEncryptBlocks(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) const override;

 private:
  bool hardware_;
  // The 11 round keys in encipher order; dec_ holds what deciphering reads (the hardware's
  // equivalent inverse cipher wants them transformed; the portable form reads enc_ backwards).
  alignas(16) uint8_t enc_[176];
  alignas(16) uint8_t dec_[176];
};

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_AES_H
