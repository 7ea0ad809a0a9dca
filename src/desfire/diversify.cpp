// Card keys derived from one master key and what identifies the card (NXP AN10922): a CMAC under
// the master key over a constant, the diversification input and padding to two cipher blocks, once
// per cipher block of the key; DES keys keep the master key's version. Pure computation: no
// exchange, no lock, no state.
#include <cstring>

#include "common/wipe.h"
#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "crypto/triple_des.h"
#include "vorlex.h"

namespace {

using vorlex::crypto::BlockCipher;
using vorlex::crypto::Cmac;

// The derivation input is padded to exactly two blocks, so the input may fill at most two blocks
// less the constant byte: 31 bytes for AES, 15 for the Triple DES kinds.
constexpr size_t kMaxCmacInput = 32;

// One block of the diversified key: CMAC of [constant, input, 80 00 ...] over two blocks, finished
// with K2 when padding was added and K1 when the input filled them.
void DeriveBlock(const Cmac& cmac, uint8_t constant, const unsigned char* input, size_t n, uint8_t* out) {
  const size_t len = 2 * cmac.BlockSize();
  uint8_t d[kMaxCmacInput] = {};
  d[0] = constant;
  std::memcpy(d + 1, input, n);
  const bool padded = n + 1 < len;
  if (padded) {
    d[n + 1] = 0x80;
  }
  cmac.ComputePadded(d, len, padded, out);
  vorlex::common::Wipe(d);
}

// The constant of each cipher block of the key, in order, and the cipher's block size.
struct KeyKind {
  size_t block;
  size_t blocks;
  uint8_t constants[3];
};

const KeyKind* Kind(int KeyType) {
  static const KeyKind kKinds[] = {
      {8, 2, {0x21, 0x22, 0}},     // DESFIRE_KEY_2K3DES
      {8, 3, {0x31, 0x32, 0x33}},  // DESFIRE_KEY_3K3DES
      {16, 1, {0x01, 0, 0}},       // DESFIRE_KEY_AES
  };
  if (KeyType < DESFIRE_KEY_2K3DES || KeyType > DESFIRE_KEY_AES) {
    return nullptr;
  }
  return &kKinds[KeyType];
}

// All of the input is read before Key is written, so Key may be either input buffer.
void Derive(const BlockCipher& master, const unsigned char* master_key, const KeyKind& kind,
            const unsigned char* input, size_t n, unsigned char* Key) {
  const Cmac cmac(master);
  uint8_t derived[24];
  for (size_t i = 0; i < kind.blocks; ++i) {
    DeriveBlock(cmac, kind.constants[i], input, n, derived + i * kind.block);
  }
  if (kind.block == 8) {
    // A DESFire DES key keeps its version in the low (parity) bit of its first 8 bytes; the derived
    // key takes the master key's version, as cards personalised from it expect.
    for (size_t i = 0; i < 8; ++i) {
      derived[i] = static_cast<uint8_t>((derived[i] & 0xFE) | (master_key[i] & 0x01));
    }
  }
  std::memcpy(Key, derived, kind.blocks * kind.block);
  vorlex::common::Wipe(derived);
}

}  // namespace

extern "C" VORLEX_API int VORLEX_CALL Desfire_DiversifyKey(int KeyType, unsigned char* MasterKey,
                                                           unsigned char* Input, int InputLen,
                                                           unsigned char* Key) {
  const KeyKind* kind = Kind(KeyType);
  if (kind == nullptr || MasterKey == nullptr || Input == nullptr || Key == nullptr || InputLen < 1 ||
      static_cast<size_t>(InputLen) > 2 * kind->block - 1) {
    return RESULT_BAD_PARAM;
  }
  const size_t n = static_cast<size_t>(InputLen);
  if (KeyType == DESFIRE_KEY_AES) {
    const vorlex::crypto::Aes128 master(MasterKey);
    Derive(master, MasterKey, *kind, Input, n, Key);
  } else {
    const vorlex::crypto::TripleDes master(MasterKey, kind->blocks * kind->block);
    Derive(master, MasterKey, *kind, Input, n, Key);
  }
  return RESULT_OK;
}
