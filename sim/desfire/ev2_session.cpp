#include "desfire/ev2_session.h"

#include <algorithm>
#include <stdexcept>

namespace vorlex::sim::desfire {
namespace {

constexpr size_t kBlock = 16;

Bytes SessionVector(uint8_t first, uint8_t second, const Bytes& a, const Bytes& b) {
  if (a.size() != 16 || b.size() != 16) throw std::invalid_argument("EV2: RndA and RndB are 16 bytes");
  Bytes sv{first, second, 0x00, 0x01, 0x00, 0x80, a[0], a[1]};
  for (size_t i = 0; i < 6; ++i) sv.push_back(a[2 + i] ^ b[i]);
  sv.insert(sv.end(), b.begin() + 6, b.end());
  sv.insert(sv.end(), a.begin() + 8, a.end());
  return sv;
}

Key KeyOf(const Bytes& cmac) {
  Key k{};
  std::copy(cmac.begin(), cmac.begin() + 16, k.begin());
  return k;
}

void Derive(const Key& key, const Bytes& a, const Bytes& b, Key& enc, Key& mac) {
  const uint8_t zero[kBlock] = {};
  Bytes sv1 = SessionVector(0xA5, 0x5A, a, b), sv2 = SessionVector(0x5A, 0xA5, a, b);
  Bytes e = Cmac(Cipher::kAes, key.data(), zero, sv1), m = Cmac(Cipher::kAes, key.data(), zero, sv2);
  enc = KeyOf(e);
  mac = KeyOf(m);
  for (Bytes* secret : {&sv1, &sv2, &e, &m}) Wipe(secret->data(), secret->size());
}

}  // namespace

Bytes TruncatedMac(const Bytes& cmac) {
  Bytes t;
  for (size_t i = 1; i < cmac.size(); i += 2) t.push_back(cmac[i]);
  return t;
}

Bytes Pad(Bytes data) {
  data.push_back(0x80);
  data.resize((data.size() + kBlock - 1) / kBlock * kBlock, 0);
  return data;
}

std::optional<Bytes> Unpad(const Bytes& data) {
  if (data.empty() || data.size() % kBlock) return std::nullopt;
  const size_t floor = data.size() - kBlock;
  size_t end = data.size();
  while (end > floor && data[end - 1] == 0) --end;
  if (end == floor || data[end - 1] != 0x80) return std::nullopt;
  return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end - 1));
}

Ev2Session::Ev2Session(const Key& key, const Bytes& rnd_a, const Bytes& rnd_b, const Ti& ti) : ti_(ti) {
  Derive(key, rnd_a, rnd_b, enc_, mac_);
}

Ev2Session::Ev2Session(const Key& enc, const Key& mac, const Ti& ti, uint16_t counter)
    : enc_(enc), mac_(mac), ti_(ti), counter_(counter) {}

Ev2Session::~Ev2Session() {
  Wipe(enc_.data(), enc_.size());
  Wipe(mac_.data(), mac_.size());
}

void Ev2Session::Rekey(const Key& key, const Bytes& rnd_a, const Bytes& rnd_b) {
  Derive(key, rnd_a, rnd_b, enc_, mac_);
}

Bytes Ev2Session::Mac(uint8_t code, const Bytes& data) const {
  // Built at its full size up front (GCC 12 misreads an insert behind a short vector as an overflow).
  Bytes m(7 + data.size());
  m[0] = code;
  m[1] = static_cast<uint8_t>(counter_);
  m[2] = static_cast<uint8_t>(counter_ >> 8);
  std::copy(ti_.begin(), ti_.end(), m.begin() + 3);
  std::copy(data.begin(), data.end(), m.begin() + 7);
  const uint8_t zero[kBlock] = {};
  return TruncatedMac(Cmac(Cipher::kAes, mac_.data(), zero, m));
}

Bytes Ev2Session::Iv(bool command) const {
  // Label, TI, counter least significant byte first, zeros: one block, laid out in place.
  Bytes in(kBlock, 0);
  in[0] = static_cast<uint8_t>(command ? 0xA5 : 0x5A);
  in[1] = static_cast<uint8_t>(command ? 0x5A : 0xA5);
  std::copy(ti_.begin(), ti_.end(), in.begin() + 2);
  in[2 + ti_.size()] = static_cast<uint8_t>(counter_);
  in[3 + ti_.size()] = static_cast<uint8_t>(counter_ >> 8);
  Bytes iv(kBlock);
  Ecb(Cipher::kAes, enc_.data(), in.data(), iv.data(), kBlock, true);
  return iv;
}

std::optional<Bytes> Ev2Session::Decipher(bool command, const Bytes& cipher) const {
  if (cipher.empty() || cipher.size() % kBlock) return std::nullopt;
  Bytes iv = Iv(command);
  Bytes plain = CbcDecrypt(Cipher::kAes, enc_.data(), iv, cipher);
  std::optional<Bytes> data = Unpad(plain);
  Wipe(plain.data(), plain.size());
  return data;
}

Bytes Ev2Session::Encipher(bool command, const Bytes& plain) const {
  Bytes iv = Iv(command);
  Bytes padded = Pad(plain);
  Bytes cipher = CbcEncrypt(Cipher::kAes, enc_.data(), iv, padded);
  Wipe(padded.data(), padded.size());
  return cipher;
}

}  // namespace vorlex::sim::desfire
