#include "desfire/ev2_channel.h"

#include <cstring>

#include "common/constant_time.h"
#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "crypto/block_modes.h"
#include "crypto/crc32.h"

namespace vorlex::desfire {

namespace {

constexpr uint8_t kCommandLabel[2] = {0xA5, 0x5A}, kAnswerLabel[2] = {0x5A, 0xA5};

// The session vector after its two label bytes.
void SessionVector(const uint8_t label[2], const uint8_t* rnd_a, const uint8_t* rnd_b, uint8_t sv[32]) {
  sv[0] = label[0];
  sv[1] = label[1];
  sv[2] = 0x00, sv[3] = 0x01, sv[4] = 0x00, sv[5] = 0x80;
  sv[6] = rnd_a[0];
  sv[7] = rnd_a[1];
  for (int i = 0; i < 6; ++i) sv[8 + i] = static_cast<uint8_t>(rnd_a[2 + i] ^ rnd_b[i]);
  std::memcpy(sv + 14, rnd_b + 6, 10);
  std::memcpy(sv + 24, rnd_a + 8, 8);
}

}  // namespace

void Ev2SessionKeys(const uint8_t key[16], const uint8_t rnd_a[16], const uint8_t rnd_b[16], uint8_t enc[16],
                    uint8_t mac[16]) {
  const crypto::Aes128 aes(key);
  const crypto::Cmac cmac(aes);
  uint8_t sv[32];
  SessionVector(kCommandLabel, rnd_a, rnd_b, sv);
  cmac.Compute(sv, sizeof sv, enc);
  SessionVector(kAnswerLabel, rnd_a, rnd_b, sv);
  cmac.Compute(sv, sizeof sv, mac);
  common::Wipe(sv);
}

void TruncateMac(const uint8_t cmac[16], uint8_t mac8[8]) {
  for (int i = 0; i < 8; ++i) mac8[i] = cmac[2 * i + 1];
}

size_t PadIso(uint8_t* buf, size_t n) {
  const size_t total = (n / kEv2Block + 1) * kEv2Block;
  buf[n] = 0x80;
  std::memset(buf + n + 1, 0, total - n - 1);
  return total;
}

bool UnpadIso(const uint8_t* buf, size_t n, size_t* plain_n) {
  if (n == 0 || n % kEv2Block != 0) return false;
  // Scans the last block from its end without branching on the bytes: `found` turns on at the
  // first byte other than zero, which must be 0x80.
  size_t at = 0;
  uint8_t found = 0, bad = 0;
  for (size_t i = 0; i < kEv2Block; ++i) {
    const size_t pos = n - 1 - i;
    const uint8_t b = buf[pos];
    const uint8_t nonzero = static_cast<uint8_t>(((b | (0u - b)) >> 7) & 1u);  // 1 when b != 0
    const uint8_t first = static_cast<uint8_t>(nonzero & (found ^ 1));
    bad |= static_cast<uint8_t>(first & ((b ^ 0x80) != 0));
    at |= (0 - static_cast<size_t>(first)) & pos;
    found |= nonzero;
  }
  if ((found & (bad ^ 1)) == 0) return false;
  *plain_n = at;
  return true;
}

Ev2Channel::Ev2Channel(const uint8_t enc_key[16], const uint8_t mac_key[16], const uint8_t ti[4],
                       uint16_t counter)
    : enc_(enc_key), mac_key_(mac_key), cmac_(mac_key_), counter_(counter) {
  std::memcpy(ti_, ti, kTiSize);
}

Ev2Channel::~Ev2Channel() { common::Wipe(ti_); }

void Ev2Channel::Vector(uint8_t first, uint8_t second, uint8_t iv[16]) const {
  std::memset(iv, 0, 16);
  iv[0] = first;
  iv[1] = second;
  std::memcpy(iv + 2, ti_, kTiSize);
  iv[6] = static_cast<uint8_t>(counter_);
  iv[7] = static_cast<uint8_t>(counter_ >> 8);
  enc_.EncryptBlock(iv, iv);
}

void Ev2Channel::Mac(const uint8_t* msg, size_t n, uint8_t mac8[8]) const {
  uint8_t full[16];
  cmac_.Compute(msg, n, full);
  TruncateMac(full, mac8);
  common::Wipe(full);
}

void Ev2Channel::CommandMac(uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
                            size_t n, uint8_t mac8[8]) const {
  common::SecretBytes msg(7 + header_n + n);
  msg.Append(command);
  msg.Append(static_cast<uint8_t>(counter_));
  msg.Append(static_cast<uint8_t>(counter_ >> 8));
  msg.Append(ti_, kTiSize);
  msg.Append(header, header_n);
  msg.Append(data, n);
  Mac(msg.data(), msg.size(), mac8);
}

size_t Ev2Channel::EncipherCommand(const uint8_t* data, size_t n, uint8_t* out) const {
  if (out != data && n > 0) std::memmove(out, data, n);
  const size_t total = PadIso(out, n);
  uint8_t iv[16];
  Vector(kCommandLabel[0], kCommandLabel[1], iv);
  crypto::CbcEncrypt(enc_, iv, out, out, total);
  common::Wipe(iv);
  return total;
}

bool Ev2Channel::CheckAnswerMac(uint8_t status, const uint8_t* data, size_t n) const {
  if (n < kEv2MacSize) return false;
  const size_t m = n - kEv2MacSize;
  common::SecretBytes msg(7 + m);
  msg.Append(status);
  msg.Append(static_cast<uint8_t>(counter_));
  msg.Append(static_cast<uint8_t>(counter_ >> 8));
  msg.Append(ti_, kTiSize);
  msg.Append(data, m);
  uint8_t mac[kEv2MacSize];
  Mac(msg.data(), msg.size(), mac);
  const bool same = common::ConstantTimeEqual(mac, data + m, kEv2MacSize);
  common::Wipe(mac);
  return same;
}

bool Ev2Channel::DecipherAnswer(uint8_t* data, size_t n, size_t* plain_n) const {
  if (n == 0 || n % kEv2Block != 0) return false;
  uint8_t iv[16];
  Vector(kAnswerLabel[0], kAnswerLabel[1], iv);
  crypto::CbcDecrypt(enc_, iv, data, data, n);
  common::Wipe(iv);
  return UnpadIso(data, n, plain_n);
}

size_t Ev2ChangeKeyData(bool key_in_use, const uint8_t new_key[16], const uint8_t* old_key, uint8_t version,
                        uint8_t out[21]) {
  for (size_t i = 0; i < 16; ++i)
    out[i] = key_in_use ? new_key[i] : static_cast<uint8_t>(new_key[i] ^ old_key[i]);
  out[16] = version;
  if (key_in_use) return 17;
  const uint32_t crc = crypto::DesfireCrc32(new_key, 16);
  for (int i = 0; i < 4; ++i) out[17 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return 21;
}

}  // namespace vorlex::desfire
