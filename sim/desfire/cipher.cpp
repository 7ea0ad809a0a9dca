// What the card builds on the crypto library's block ciphers: CBC, CMAC, the legacy forms, and
// the check values. The library's part is in cipher_openssl.cpp or cipher_gcrypt.cpp.
#include "desfire/cipher.h"

#include <cstring>
#include <stdexcept>

namespace vorlex::sim::desfire {
namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

// One doubling of the CMAC subkey derivation: shift left by one bit, XOR Rb when a bit falls out.
Bytes Double(const Bytes& in) {
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); ++i)
    out[i] = static_cast<uint8_t>(in[i] << 1 | (i + 1 < in.size() ? in[i + 1] >> 7 : 0));
  if (in[0] & 0x80) out.back() ^= in.size() == 8 ? 0x1B : 0x87;
  return out;
}

}  // namespace

size_t BlockSize(Cipher cipher) { return cipher == Cipher::kAes ? 16 : 8; }
size_t KeySize(Cipher cipher) { return cipher == Cipher::kTdes3 ? 24 : 16; }

Bytes CbcEncrypt(Cipher cipher, const uint8_t* key, std::span<uint8_t> iv, const Bytes& data) {
  const size_t bs = BlockSize(cipher);
  Require(iv.size() == bs && data.size() % bs == 0, "CBC: IV or data not in whole blocks");
  Bytes out(data.size());
  for (size_t at = 0; at < data.size(); at += bs) {
    uint8_t block[16];
    for (size_t j = 0; j < bs; ++j) block[j] = data[at + j] ^ iv[j];
    Ecb(cipher, key, block, out.data() + at, bs, true);
    std::memcpy(iv.data(), out.data() + at, bs);
  }
  return out;
}

Bytes CbcDecrypt(Cipher cipher, const uint8_t* key, std::span<uint8_t> iv, const Bytes& data) {
  const size_t bs = BlockSize(cipher);
  Require(iv.size() == bs && data.size() % bs == 0, "CBC: IV or data not in whole blocks");
  Bytes out(data.size());
  for (size_t at = 0; at < data.size(); at += bs) {
    Ecb(cipher, key, data.data() + at, out.data() + at, bs, false);
    for (size_t j = 0; j < bs; ++j) out[at + j] ^= iv[j];
    std::memcpy(iv.data(), data.data() + at, bs);
  }
  return out;
}

Bytes Cmac(Cipher cipher, const uint8_t* key, std::span<const uint8_t> iv, const Bytes& message) {
  const size_t bs = BlockSize(cipher);
  Require(iv.size() == bs, "CMAC: IV not one block");
  Bytes zero(bs, 0), l(bs);
  Ecb(cipher, key, zero.data(), l.data(), bs, true);
  const Bytes k1 = Double(l), k2 = Double(k1);
  Bytes m = message;
  const bool whole = !m.empty() && m.size() % bs == 0;
  if (!whole) {
    m.push_back(0x80);
    m.resize((m.size() + bs - 1) / bs * bs, 0);
  }
  const Bytes& k = whole ? k1 : k2;
  for (size_t j = 0; j < bs; ++j) m[m.size() - bs + j] ^= k[j];
  Bytes chain(iv.begin(), iv.end());
  const Bytes out = CbcEncrypt(cipher, key, chain, m);
  Wipe(l.data(), l.size());
  return Bytes(out.end() - static_cast<std::ptrdiff_t>(bs), out.end());
}

Bytes LegacyMac(const Key& key, const Bytes& data) {
  Bytes padded = data;
  padded.resize((data.size() + 7) / 8 * 8, 0);
  if (padded.empty()) padded.resize(8, 0);
  uint8_t iv[8] = {};
  CbcEncrypt(Cipher::kTdes2, key.data(), iv, padded);
  return Bytes(iv, iv + 4);
}

Block Encipher(const Key& key, const uint8_t* in) {
  Block out;
  Ecb(Cipher::kTdes2, key.data(), in, out.data(), 8, true);
  return out;
}

Block Decipher(const Key& key, const uint8_t* in) {
  Block out;
  Ecb(Cipher::kTdes2, key.data(), in, out.data(), 8, false);
  return out;
}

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

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

uint8_t KeyVersion(const uint8_t* key) {
  uint8_t version = 0;
  for (size_t i = 0; i < 8; ++i) version = static_cast<uint8_t>(version << 1 | (key[i] & 1));
  return version;
}

uint8_t KeyVersion(const Key& key) { return KeyVersion(key.data()); }

}  // namespace vorlex::sim::desfire
