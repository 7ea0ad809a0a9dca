// The card's block ciphers and random bytes from OpenSSL's libcrypto. Triple DES runs on the DES
// key schedules (single DES has left the default provider of OpenSSL 3, and the card needs it as
// two equal halves), AES through EVP.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "desfire/cipher.h"

namespace vorlex::sim::desfire {
namespace {

void TripleDes(Cipher cipher, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t size, bool encrypt) {
  DES_cblock k[3];
  std::memcpy(k[0], key, 8);
  std::memcpy(k[1], key + 8, 8);
  std::memcpy(k[2], cipher == Cipher::kTdes3 ? key + 16 : key, 8);
  DES_key_schedule s[3];
  for (int i = 0; i < 3; ++i) DES_set_key_unchecked(&k[i], &s[i]);
  for (size_t at = 0; at < size; at += 8) {
    DES_cblock block, result;
    std::memcpy(block, in + at, 8);
    DES_ecb3_encrypt(&block, &result, &s[0], &s[1], &s[2], encrypt ? DES_ENCRYPT : DES_DECRYPT);
    std::memcpy(out + at, result, 8);
  }
  OPENSSL_cleanse(k, sizeof k);
  OPENSSL_cleanse(s, sizeof s);
}

void Aes(const uint8_t* key, const uint8_t* in, uint8_t* out, size_t size, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, tail = 0;
  const bool ok = ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                  EVP_CipherUpdate(ctx.get(), out, &n, in, static_cast<int>(size)) == 1 &&
                  EVP_CipherFinal_ex(ctx.get(), out + n, &tail) == 1;
  if (!ok) throw std::runtime_error("AES failed in libcrypto");
}

}  // namespace

void Ecb(Cipher cipher, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t size, bool encrypt) {
  if (size % BlockSize(cipher) != 0) throw std::invalid_argument("ECB: data not in whole blocks");
  if (cipher == Cipher::kAes)
    Aes(key, in, out, size, encrypt);
  else
    TripleDes(cipher, key, in, out, size, encrypt);
}

void RandomBytes(uint8_t* out, size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("no random bytes");
}

void Wipe(void* data, size_t size) { OPENSSL_cleanse(data, size); }

}  // namespace vorlex::sim::desfire
