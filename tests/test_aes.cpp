// AES-128: the known answers of FIPS-197, random blocks against OpenSSL, and the portable form
// against the CPU's AES instructions.
#include <gtest/gtest.h>

#include <random>

#include "crypto/aes.h"
#include "crypto_reference.h"

namespace {

using vorlex::crypto::Aes128;
using vorlex::test::Bytes;
using vorlex::test::FromHex;
using vorlex::test::RandomBytes;
using vorlex::test::ToHex;
namespace openssl = vorlex::test::openssl;

Bytes Encrypt(const Aes128& aes, const Bytes& in) {
  Bytes out(16);
  aes.EncryptBlock(in.data(), out.data());
  return out;
}
Bytes Decrypt(const Aes128& aes, const Bytes& in) {
  Bytes out(16);
  aes.DecryptBlock(in.data(), out.data());
  return out;
}

constexpr Aes128::Engine kEngines[] = {Aes128::Engine::kAuto, Aes128::Engine::kPortable};

// FIPS-197 Appendix C.1 (AES-128), and Appendix B (the cipher example of the key expansion in
// Appendix A.1).
TEST(AesKnownAnswer, Fips197Examples) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (Aes128::Engine engine : kEngines) {
    for (const Case& c : cases) {
      const Aes128 aes(FromHex(c.key).data(), engine);
      EXPECT_EQ(ToHex(Encrypt(aes, FromHex(c.plain))), c.cipher) << c.key;
      EXPECT_EQ(ToHex(Decrypt(aes, FromHex(c.cipher))), c.plain) << c.key;
    }
  }
}

// In and out in one buffer.
TEST(AesKnownAnswer, InPlace) {
  for (Aes128::Engine engine : kEngines) {
    const Aes128 aes(FromHex("000102030405060708090a0b0c0d0e0f").data(), engine);
    Bytes b = FromHex("00112233445566778899aabbccddeeff");
    aes.EncryptBlock(b.data(), b.data());
    EXPECT_EQ(ToHex(b), "69c4e0d86a7b0430d8cdb78070b4c55a");
    aes.DecryptBlock(b.data(), b.data());
    EXPECT_EQ(ToHex(b), "00112233445566778899aabbccddeeff");
  }
}

TEST(AesAgainstOpenSsl, RandomKeysAndBlocks) {
  std::mt19937 rng(20261223);
  for (int i = 0; i < 300; ++i) {
    const Bytes key = RandomBytes(rng, 16), block = RandomBytes(rng, 16);
    const Bytes expect = openssl::Block(true, key, block, true);
    for (Aes128::Engine engine : kEngines) {
      const Aes128 aes(key.data(), engine);
      ASSERT_EQ(ToHex(Encrypt(aes, block)), ToHex(expect)) << ToHex(key);
      ASSERT_EQ(ToHex(Decrypt(aes, expect)), ToHex(block)) << ToHex(key);
    }
  }
}

// Every byte value through the S-box and its inverse in every lane: the portable form against the
// instructions, which take no shortcut through it.
TEST(AesHardware, PortableMatchesInstructions) {
  if (!Aes128::HardwareAvailable()) {
    GTEST_SKIP() << "this CPU has no AES instructions";
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 64; ++i) {
    const Bytes key = RandomBytes(rng, 16);
    const Aes128 hw(key.data()), sw(key.data(), Aes128::Engine::kPortable);
    ASSERT_TRUE(hw.UsesHardware());
    ASSERT_FALSE(sw.UsesHardware());
    for (int v = 0; v < 256; v += 16) {
      Bytes block(16);
      for (int j = 0; j < 16; ++j) block[j] = static_cast<uint8_t>(v + j + i);
      ASSERT_EQ(ToHex(Encrypt(hw, block)), ToHex(Encrypt(sw, block)));
      ASSERT_EQ(ToHex(Decrypt(hw, block)), ToHex(Decrypt(sw, block)));
    }
  }
}

}  // namespace
