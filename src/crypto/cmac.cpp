#include "crypto/cmac.h"

#include <cstring>

#include "common/wipe.h"

namespace vorlex::crypto {
namespace {

// v := v * x in GF(2^(8b)), big-endian; the reduction is masked in, not branched on, as the subkeys
// are secret.
void Double(uint8_t* v, size_t b) {
  const uint8_t rb = b == 16 ? 0x87 : 0x1B;
  const uint8_t mask = static_cast<uint8_t>(0 - (v[0] >> 7));
  for (size_t i = 0; i + 1 < b; ++i) {
    v[i] = static_cast<uint8_t>(v[i] << 1 | v[i + 1] >> 7);
  }
  v[b - 1] = static_cast<uint8_t>(v[b - 1] << 1) ^ (rb & mask);
}

}  // namespace

Cmac::Cmac(const BlockCipher& c) : c_(c), b_(c.BlockSize()), k1_{}, k2_{} {
  c_.EncryptBlock(k1_, k1_);  // L = E(0)
  Double(k1_, b_);
  std::memcpy(k2_, k1_, b_);
  Double(k2_, b_);
}

Cmac::~Cmac() {
  common::Wipe(k1_);
  common::Wipe(k2_);
}

void Cmac::Finish(uint8_t* x, const uint8_t* msg, size_t n_whole, const uint8_t* last,
                  const uint8_t* subkey) const {
  c_.CbcEncryptBlocks(x, msg, nullptr, n_whole);
  uint8_t final_block[16];
  for (size_t i = 0; i < b_; ++i) {
    final_block[i] = last[i] ^ subkey[i];
  }
  c_.CbcEncryptBlocks(x, final_block, nullptr, b_);
  common::Wipe(final_block);
}

void Cmac::ComputeChained(uint8_t* iv, const uint8_t* msg, size_t n) const {
  // The last block is the final 1..b bytes (none for an empty message); only it is padded.
  const size_t tail = n == 0 ? 0 : (n - 1) % b_ + 1;
  uint8_t last[16] = {};
  if (tail > 0) {
    std::memcpy(last, msg + n - tail, tail);
  }
  const bool whole = tail == b_;
  if (!whole) {
    last[tail] = 0x80;
  }
  Finish(iv, msg, n - tail, last, whole ? k1_ : k2_);
  common::Wipe(last);
}

void Cmac::Compute(const uint8_t* msg, size_t n, uint8_t* mac) const {
  uint8_t x[16] = {};
  ComputeChained(x, msg, n);
  std::memcpy(mac, x, b_);
}

void Cmac::ComputePadded(const uint8_t* msg, size_t n, bool padded, uint8_t* mac) const {
  uint8_t x[16] = {};
  Finish(x, msg, n - b_, msg + n - b_, padded ? k2_ : k1_);
  std::memcpy(mac, x, b_);
}

}  // namespace vorlex::crypto
