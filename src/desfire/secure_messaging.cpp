#include "desfire/secure_messaging.h"

#include <cstring>

#include "common/constant_time.h"
#include "common/secret_bytes.h"
#include "crypto/block_modes.h"
#include "crypto/cmac.h"
#include "crypto/crc32.h"
#include "crypto/des.h"
#include "desfire/crc_a.h"

namespace vorlex::desfire {

namespace {

void PutLe32(uint32_t v, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

size_t PaddedSize(size_t n, size_t block) { return (n + block - 1) / block * block; }

bool ZeroFrom(const uint8_t* data, size_t from, size_t to) {
  uint8_t any = 0;
  for (size_t i = from; i < to; ++i) any |= data[i];
  return any == 0;
}

// The data length of a deciphered answer: the longest (or the expected) n whose check value
// `fits(n)` holds, with only zero padding (less than a block) after it and the check value.
template <class Fits>
bool FindPlainLength(const uint8_t* plain, size_t total, size_t check, size_t block, long expected,
                     Fits&& fits, size_t* plain_n) {
  if (total < check) return false;
  const size_t longest = total - check;
  const size_t shortest = longest >= block - 1 ? longest - (block - 1) : 0;
  for (size_t n = longest + 1; n-- > shortest;) {
    if (expected >= 0 && n != static_cast<size_t>(expected)) continue;
    if (ZeroFrom(plain, n + check, total) && fits(n)) {
      *plain_n = n;
      return true;
    }
  }
  return false;
}

}  // namespace

void Ev1MacCommand(CardSession& s, const uint8_t* msg, size_t n, uint8_t* mac8) {
  s.cmac->ComputeChained(s.iv, msg, n);
  if (mac8 != nullptr) std::memcpy(mac8, s.iv, kEv1MacSize);
}

bool Ev1CheckAnswerMac(CardSession& s, const uint8_t* data, size_t n) {
  if (n < kEv1MacSize) return false;
  const size_t m = n - kEv1MacSize;
  common::SecretBytes msg(m + 1);
  msg.Append(data, m);
  msg.Append(kStatusOk);
  s.cmac->ComputeChained(s.iv, msg.data(), msg.size());
  return common::ConstantTimeEqual(s.iv, data + m, kEv1MacSize);
}

size_t Ev1EncipherCommand(CardSession& s, const uint8_t* head, size_t head_n, const uint8_t* data, size_t n,
                          const uint8_t* tail, size_t tail_n, uint8_t* out) {
  const size_t block = s.block_size();
  const size_t total = PaddedSize(n + kCrc32Size + tail_n, block);
  std::memset(out, 0, total);
  if (n > 0) std::memcpy(out, data, n);
  PutLe32(crypto::DesfireCrc32(data, n, crypto::DesfireCrc32(head, head_n)), out + n);
  if (tail_n > 0) std::memcpy(out + n + kCrc32Size, tail, tail_n);
  crypto::CbcEncrypt(*s.cipher, s.iv, out, out, total);
  return total;
}

bool Ev1DecipherAnswer(CardSession& s, uint8_t* data, size_t n, long expected, size_t* plain_n) {
  const size_t block = s.block_size();
  if (n == 0 || n % block != 0) return false;
  crypto::CbcDecrypt(*s.cipher, s.iv, data, data, n);
  const uint8_t status = kStatusOk;
  return FindPlainLength(
      data, n, kCrc32Size, block, expected,
      [&](size_t m) {
        return crypto::DesfireCrc32(&status, 1, crypto::DesfireCrc32(data, m)) == GetLe32(data + m);
      },
      plain_n);
}

void LegacyMac(const uint8_t* key, const uint8_t* data, size_t n, uint8_t* mac4) {
  const size_t total = PaddedSize(n, 8) > 0 ? PaddedSize(n, 8) : 8;
  common::SecretBytes buf(total);
  buf.Append(data, n);
  while (buf.size() < total) buf.Append(uint8_t{0});
  crypto::DesCbc(key, buf.data(), total, buf.data(), /*chaining=*/true, /*forward=*/true);
  std::memcpy(mac4, buf.data() + total - 8, kLegacyMacSize);
}

size_t LegacyEncipher(const uint8_t* key, const uint8_t* data, size_t n, uint8_t* out) {
  const size_t total = PaddedSize(n + kCrc16Size, 8);
  std::memset(out, 0, total);
  if (n > 0) std::memcpy(out, data, n);
  const uint16_t crc = CrcA(data, n);
  out[n] = static_cast<uint8_t>(crc);
  out[n + 1] = static_cast<uint8_t>(crc >> 8);
  // The card recovers what it receives by enciphering: the host deciphers with the sending chaining.
  crypto::DesCbc(key, out, total, out, /*chaining=*/true, /*forward=*/false);
  return total;
}

bool LegacyDecipher(const uint8_t* key, uint8_t* data, size_t n, long expected, size_t* plain_n) {
  if (n == 0 || n % 8 != 0) return false;
  crypto::DesCbc(key, data, n, data, /*chaining=*/false, /*forward=*/false);
  return FindPlainLength(
      data, n, kCrc16Size, 8, expected,
      [&](size_t m) {
        const uint16_t crc = CrcA(data, m);
        return data[m] == static_cast<uint8_t>(crc) && data[m + 1] == static_cast<uint8_t>(crc >> 8);
      },
      plain_n);
}

}  // namespace vorlex::desfire
