#include "crypto/block_modes.h"

#include <cstring>

namespace vorlex::crypto {
namespace {
constexpr size_t kMaxBlock = 16;
}

void CbcEncrypt(const BlockCipher& c, uint8_t* iv, const uint8_t* in, uint8_t* out, size_t n) {
  const size_t b = c.BlockSize();
  for (size_t off = 0; off + b <= n; off += b) {
    for (size_t i = 0; i < b; ++i) {
      iv[i] ^= in[off + i];
    }
    c.EncryptBlock(iv, iv);
    std::memcpy(out + off, iv, b);
  }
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
}

}  // namespace vorlex::crypto
