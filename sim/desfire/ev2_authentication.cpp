#include "desfire/ev2_authentication.h"

#include <algorithm>

namespace vorlex::sim::desfire {
namespace {

Bytes RotateLeft(const Bytes& b) {
  Bytes r(b.begin() + 1, b.end());
  r.push_back(b[0]);
  return r;
}

}  // namespace

void Ev2Handshake::Forget() {
  Wipe(rnd_b_.data(), rnd_b_.size());
  rnd_b_.clear();
}

Bytes Ev2Handshake::Challenge(uint8_t key_no, const Key& key, bool first, const RandomSource& random) {
  Forget();
  rnd_b_.assign(16, 0);
  random(rnd_b_.data(), rnd_b_.size());
  key_no_ = key_no;
  first_ = first;
  uint8_t iv[16] = {};
  return CbcEncrypt(Cipher::kAes, key.data(), iv, rnd_b_);
}

std::optional<Bytes> Ev2Handshake::Answer(const Key& key, const Bytes& token, const RandomSource& random,
                                          std::optional<Ev2Session>& session) {
  if (token.size() != 32 || rnd_b_.size() != 16) {
    Forget();
    return std::nullopt;
  }
  uint8_t iv[16] = {};
  Bytes plain = CbcDecrypt(Cipher::kAes, key.data(), iv, token);
  const Bytes rnd_a(plain.begin(), plain.begin() + 16);
  const Bytes rotated = RotateLeft(rnd_b_);
  const bool proven = std::equal(rotated.begin(), rotated.end(), plain.begin() + 16);
  Wipe(plain.data(), plain.size());
  if (!proven || (!first_ && !session)) {
    Forget();
    return std::nullopt;
  }
  Bytes answer;
  if (first_) {
    Ti ti;
    random(ti.data(), ti.size());
    session.emplace(key, rnd_a, rnd_b_, ti);
    answer.assign(ti.begin(), ti.end());
    const Bytes a = RotateLeft(rnd_a);
    answer.insert(answer.end(), a.begin(), a.end());
    answer.resize(32, 0);  // PDcap2 and PCDcap2: no capabilities
  } else {
    session->Rekey(key, rnd_a, rnd_b_);
    answer = RotateLeft(rnd_a);
  }
  uint8_t out_iv[16] = {};
  Bytes cipher = CbcEncrypt(Cipher::kAes, key.data(), out_iv, answer);
  Wipe(answer.data(), answer.size());
  Forget();
  return cipher;
}

}  // namespace vorlex::sim::desfire
