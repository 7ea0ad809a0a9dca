// Helpers of the cryptography suites: hex conversion, the library's cipher for a key, and OpenSSL
// doing the same work as the library's own ciphers so that random cases can be held against it.
#pragma once

#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/triple_des.h"

namespace vorlex::test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += digits[c >> 4];
    s += digits[c & 0xF];
  }
  return s;
}

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// The library's cipher for a key: AES-128, or (Triple) DES by the key's length.
inline std::unique_ptr<crypto::BlockCipher> MakeCipher(bool aes, const Bytes& key) {
  if (aes) return std::make_unique<crypto::Aes128>(key.data());
  return std::make_unique<crypto::TripleDes>(key.data(), key.size());
}

namespace openssl {

// DES keys (8 bytes) and two-key Triple DES keys run as three-key Triple DES with repeated keys, so
// that OpenSSL's default provider serves them all.
inline Bytes ThreeKeys(const Bytes& key) {
  Bytes k = key;
  if (key.size() == 8) {
    k.insert(k.end(), key.begin(), key.end());
    k.insert(k.end(), key.begin(), key.end());
  } else if (key.size() == 16) {
    k.insert(k.end(), key.begin(), key.begin() + 8);
  }
  return k;
}

inline const EVP_CIPHER* CbcCipher(bool aes, Bytes& key) {
  if (aes) return EVP_aes_128_cbc();
  key = ThreeKeys(key);
  return EVP_des_ede3_cbc();
}

// CBC over whole blocks, no padding; iv is updated to the last cipher block.
inline Bytes Cbc(bool aes, Bytes key, Bytes& iv, const Bytes& in, bool encrypt) {
  const EVP_CIPHER* cipher = CbcCipher(aes, key);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  int n = 0, m = 0;
  if (EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
      EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx, out.data() + n, &m) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    throw std::runtime_error("OpenSSL CBC failed");
  }
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  const size_t b = iv.size();
  if (out.size() >= b) {
    const Bytes& last = encrypt ? out : in;
    iv.assign(last.end() - static_cast<long>(b), last.end());
  }
  return out;
}

// One block in ECB (CBC from a zero vector is the same for one block).
inline Bytes Block(bool aes, const Bytes& key, const Bytes& in, bool encrypt) {
  Bytes iv(in.size(), 0);
  return Cbc(aes, key, iv, in, encrypt);
}

inline Bytes Cmac(bool aes, Bytes key, const Bytes& msg) {
  const EVP_CIPHER* cipher = CbcCipher(aes, key);
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  char name[32];
  std::snprintf(name, sizeof name, "%s", EVP_CIPHER_get0_name(cipher));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", name, 0), OSSL_PARAM_construct_end()};
  Bytes out(16);
  size_t len = 0;
  const bool ok = ctx != nullptr && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                  EVP_MAC_update(ctx, msg.data(), msg.size()) == 1 &&
                  EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (!ok) throw std::runtime_error("OpenSSL CMAC failed");
  out.resize(len);
  return out;
}

}  // namespace openssl
}  // namespace vorlex::test
