#include "crypto/block_modes.h"

#include <cstring>

#include "common/wipe.h"

namespace vorlex::crypto {
namespace {
constexpr size_t kMaxBlock = 16;
}

void BlockCipher::CbcEncryptBlocks(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) const {
  const size_t b = BlockSize();
  for (size_t off = 0; off + b <= n; off += b) {
    for (size_t i = 0; i < b; ++i) {
      iv[i] ^= in[off + i];
    }
    EncryptBlock(iv, iv);
    if (out != nullptr) {
      std::memcpy(out + off, iv, b);
    }
  }
}

void CbcEncrypt(const BlockCipher& c, uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) {
  c.CbcEncryptBlocks(iv, in, out, n - n % c.BlockSize());
}

void CbcDecrypt(const BlockCipher& c, uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) {
  const size_t b = c.BlockSize();
  uint8_t cipher[kMaxBlock], plain[kMaxBlock];
  for (size_t off = 0; off + b <= n; off += b) {
    // Keep the cipher block before out (which may be in) is written: it is the next vector.
    std::memcpy(cipher, in + off, b);
    c.DecryptBlock(cipher, plain);
    for (size_t i = 0; i < b; ++i) {
      out[off + i] = plain[i] ^ iv[i];
    }
    std::memcpy(iv, cipher, b);
  }
  common::Wipe(plain);  // deciphered session data (random numbers, keys) must not linger
}

}  // namespace vorlex::crypto
