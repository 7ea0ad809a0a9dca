#include "crypto/triple_des.h"

#include <stdexcept>

#include "common/wipe.h"

namespace vorlex::crypto {
namespace {

std::uint64_t Load64(const uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    v = v << 8 | p[i];
  }
  return v;
}

}  // namespace

TripleDes::TripleDes(const uint8_t* key, size_t key_len) : single_(false), enc_{}, dec_{} {
  if (key_len != 8 && key_len != 16 && key_len != 24) {
    throw std::invalid_argument("Triple DES key length must be 8, 16 or 24");
  }
  const std::uint64_t k1 = Load64(key);
  const std::uint64_t k2 = key_len >= 16 ? Load64(key + 8) : k1;
  const std::uint64_t k3 = key_len == 24 ? Load64(key + 16) : k1;
  // Only an 8-byte key takes the one-pass path. Repeated keys in a longer one give single DES through
  // the three passes all the same (E(K) D(K) cancel out), and a shorter path for them would tell by
  // the time taken that the key's parts are equal.
  single_ = key_len == 8;
  des_fast::MakeSchedule(k1, true, enc_[0]);
  des_fast::MakeSchedule(k3, false, dec_[0]);
  if (!single_) {
    des_fast::MakeSchedule(k2, false, enc_[1]);
    des_fast::MakeSchedule(k3, true, enc_[2]);
    des_fast::MakeSchedule(k2, true, dec_[1]);
    des_fast::MakeSchedule(k1, false, dec_[2]);
  }
}

TripleDes::~TripleDes() {
  common::Wipe(enc_);
  common::Wipe(dec_);
}

void TripleDes::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  if (single_) {
    des_fast::SingleBlock(in, out, enc_[0]);
  } else {
    des_fast::TripleBlock(in, out, enc_[0], enc_[1], enc_[2]);
  }
}

void TripleDes::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  if (single_) {
    des_fast::SingleBlock(in, out, dec_[0]);
  } else {
    des_fast::TripleBlock(in, out, dec_[0], dec_[1], dec_[2]);
  }
}

}  // namespace vorlex::crypto
