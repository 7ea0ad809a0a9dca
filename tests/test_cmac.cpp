// CMAC over AES-128 and Triple DES: the worked examples of NIST SP 800-38B, the chained form DESFire
// EV1 sessions use, and random messages against OpenSSL.
#include <gtest/gtest.h>

#include <random>

#include "common/constant_time.h"
#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "crypto_reference.h"

namespace {

using vorlex::crypto::Aes128;
using vorlex::crypto::Cmac;
using vorlex::test::Bytes;
using vorlex::test::FromHex;
using vorlex::test::RandomBytes;
using vorlex::test::ToHex;
namespace openssl = vorlex::test::openssl;

Bytes Mac(const Cmac& cmac, const Bytes& msg) {
  Bytes mac(cmac.BlockSize());
  cmac.Compute(msg.data(), msg.size(), mac.data());
  return mac;
}

const char* const kAesMessage =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

struct Example {
  const char* source;
  bool aes;
  const char* key;
  size_t len;  // bytes of the message taken from the front of the examples' message
  const char* mac;
};

// NIST SP 800-38B, Appendix D (the same AES-128 examples are RFC 4493 section 4): D.1 AES-128
// examples 1-4; D.2 three-key TDEA examples 9-12 and two-key TDEA examples 13-16 (as updated by
// NIST's CMAC examples of 2016).
const Example kExamples[] = {
    {"SP 800-38B D.1 Ex 1", true, "2b7e151628aed2a6abf7158809cf4f3c", 0, "bb1d6929e95937287fa37d129b756746"},
    {"SP 800-38B D.1 Ex 2", true, "2b7e151628aed2a6abf7158809cf4f3c", 16, "070a16b46b4d4144f79bdd9dd04a287c"},
    {"SP 800-38B D.1 Ex 3", true, "2b7e151628aed2a6abf7158809cf4f3c", 40, "dfa66747de9ae63030ca32611497c827"},
    {"SP 800-38B D.1 Ex 4", true, "2b7e151628aed2a6abf7158809cf4f3c", 64, "51f0bebf7e3b9d92fc49741779363cfe"},
    {"SP 800-38B D.2 Ex 9", false, "8aa83bf8cbda10620bc1bf19fbb6cd58bc313d4a371ca8b5", 0, "b7a688e122ffaf95"},
    {"SP 800-38B D.2 Ex 10", false, "8aa83bf8cbda10620bc1bf19fbb6cd58bc313d4a371ca8b5", 8,
     "8e8f293136283797"},
    {"SP 800-38B D.2 Ex 11", false, "8aa83bf8cbda10620bc1bf19fbb6cd58bc313d4a371ca8b5", 20,
     "743ddbe0ce2dc2ed"},
    {"SP 800-38B D.2 Ex 12", false, "8aa83bf8cbda10620bc1bf19fbb6cd58bc313d4a371ca8b5", 32,
     "33e6b1092400eae5"},
    {"SP 800-38B D.2 Ex 13", false, "4cf15134a2850dd58a3d10ba80570d38", 0, "bd2ebf9a3ba00361"},
    {"SP 800-38B D.2 Ex 14", false, "4cf15134a2850dd58a3d10ba80570d38", 8, "4ff2ab813c53ce83"},
    {"SP 800-38B D.2 Ex 15", false, "4cf15134a2850dd58a3d10ba80570d38", 20, "62dd1b471902bd4e"},
    {"SP 800-38B D.2 Ex 16", false, "4cf15134a2850dd58a3d10ba80570d38", 32, "31b1e431dabc4eb8"},
};

TEST(CmacKnownAnswer, Sp80038bExamples) {
  const Bytes message = FromHex(kAesMessage);
  for (const Example& ex : kExamples) {
    const Bytes key = FromHex(ex.key);
    const auto cipher = vorlex::test::MakeCipher(ex.aes, key);
    const Cmac cmac(*cipher);
    EXPECT_EQ(ToHex(Mac(cmac, Bytes(message.begin(), message.begin() + static_cast<long>(ex.len)))), ex.mac)
        << ex.source;
  }
}

// The chained form from a zero vector is the plain CMAC, leaves it in the vector, and from a
// non-zero vector equals the CMAC of the vector XORed into the first block of a whole-block message.
TEST(CmacChained, VectorStartsTheChainAndReceivesTheMac) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c"), message = FromHex(kAesMessage);
  const Aes128 aes(key.data());
  const Cmac cmac(aes);
  Bytes iv(16, 0);
  cmac.ComputeChained(iv.data(), message.data(), 40);
  EXPECT_EQ(ToHex(iv), "dfa66747de9ae63030ca32611497c827");
  Bytes folded = message;
  for (int i = 0; i < 16; ++i) folded[i] ^= iv[i];
  const Bytes expect = Mac(cmac, folded);
  cmac.ComputeChained(iv.data(), message.data(), message.size());
  EXPECT_EQ(ToHex(iv), ToHex(expect));
}

// The prepadded form (what key diversification feeds) equals the standard CMAC when the caller's
// padding is the standard one.
TEST(CmacPadded, MatchesStandardPadding) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c"), message = FromHex(kAesMessage);
  const Aes128 aes(key.data());
  const Cmac cmac(aes);
  Bytes padded(message.begin(), message.begin() + 40);
  padded.push_back(0x80);
  padded.resize(48, 0);
  Bytes mac(16);
  cmac.ComputePadded(padded.data(), padded.size(), true, mac.data());
  EXPECT_EQ(ToHex(mac), "dfa66747de9ae63030ca32611497c827");
  cmac.ComputePadded(message.data(), 64, false, mac.data());
  EXPECT_EQ(ToHex(mac), "51f0bebf7e3b9d92fc49741779363cfe");
}

TEST(CmacAgainstOpenSsl, RandomLengths) {
  std::mt19937 rng(99);
  struct Kind {
    bool aes;
    size_t key_len;
  };
  for (const Kind kind : {Kind{true, 16}, Kind{false, 8}, Kind{false, 16}, Kind{false, 24}}) {
    for (size_t n = 0; n <= 100; ++n) {
      const Bytes key = RandomBytes(rng, kind.key_len), msg = RandomBytes(rng, n);
      const auto cipher = vorlex::test::MakeCipher(kind.aes, key);
      const Cmac cmac(*cipher);
      ASSERT_EQ(ToHex(Mac(cmac, msg)), ToHex(openssl::Cmac(kind.aes, key, msg))) << kind.key_len << " " << n;
    }
  }
}

// The comparison a received MAC goes through: any differing byte, first to last, and an empty run.
TEST(MacCompare, EqualOnlyWhenEveryByteIs) {
  const Bytes mac = FromHex("070a16b46b4d4144f79bdd9dd04a287c");
  EXPECT_TRUE(vorlex::common::ConstantTimeEqual(mac.data(), mac.data(), 0));
  EXPECT_TRUE(vorlex::common::ConstantTimeEqual(mac.data(), Bytes(mac).data(), mac.size()));
  for (size_t i = 0; i < mac.size(); ++i) {
    for (uint8_t bit : {0x01, 0x80}) {
      Bytes other = mac;
      other[i] ^= bit;
      EXPECT_FALSE(vorlex::common::ConstantTimeEqual(mac.data(), other.data(), mac.size())) << i;
    }
  }
}

}  // namespace
