#define OPENSSL_SUPPRESS_DEPRECATED
#include "desfire/cipher.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <algorithm>
#include <cstring>

namespace vorlex::sim::desfire {
namespace {

Block Run(const Key& key, const uint8_t* in, int direction) {
  DES_cblock k1, k2, block, out;
  std::memcpy(k1, key.data(), 8);
  std::memcpy(k2, key.data() + 8, 8);
  std::memcpy(block, in, 8);
  DES_key_schedule s1, s2;
  DES_set_key_unchecked(&k1, &s1);
  if (std::equal(key.begin(), key.begin() + 8, key.begin() + 8)) {
    DES_ecb_encrypt(&block, &out, &s1, direction);
  } else {
    DES_set_key_unchecked(&k2, &s2);
    DES_ecb3_encrypt(&block, &out, &s1, &s2, &s1, direction);
    OPENSSL_cleanse(&s2, sizeof s2);
  }
  OPENSSL_cleanse(&s1, sizeof s1);
  Block result;
  std::memcpy(result.data(), out, 8);
  return result;
}

}  // namespace

Block Encipher(const Key& key, const uint8_t* in) { return Run(key, in, DES_ENCRYPT); }
Block Decipher(const Key& key, const uint8_t* in) { return Run(key, in, DES_DECRYPT); }

Bytes Recover(const Key& key, const uint8_t* cryptogram, size_t size) {
  Bytes plain(size);
  uint8_t previous[8] = {};
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const Block b = Encipher(key, cryptogram + i);
    for (size_t j = 0; j < 8; ++j) plain[i + j] = b[j] ^ previous[j];
    std::memcpy(previous, cryptogram + i, 8);
  }
  return plain;
}

uint16_t CrcA(const uint8_t* data, size_t size) {
  uint16_t crc = 0x6363;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

uint8_t KeyVersion(const Key& key) {
  uint8_t version = 0;
  for (size_t i = 0; i < 8; ++i) version = static_cast<uint8_t>(version << 1 | (key[i] & 1));
  return version;
}

}  // namespace vorlex::sim::desfire
