// AES-128: the known answers of FIPS-197, random blocks against OpenSSL, the portable form
// against the CPU's AES instructions, and what those instructions leave in the vector registers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/aes.h"
#include "crypto/aes_hw.h"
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
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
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

#if defined(__x86_64__) || defined(__i386__)

#if defined(__x86_64__)
constexpr int kVectorRegisters = 16;
#else
constexpr int kVectorRegisters = 8;
#endif

// Runs call(arg), then copies the vector registers as it left them to regs, before anything else
// can touch them.
__attribute__((noinline)) void CallThenReadRegisters(void (*call)(void*), void* arg,
                                                     unsigned char (*regs)[16]) {
  call(arg);
  __asm__ __volatile__(
      "movdqu %%xmm0, 0x00(%0)\n\tmovdqu %%xmm1, 0x10(%0)\n\tmovdqu %%xmm2, 0x20(%0)\n\t"
      "movdqu %%xmm3, 0x30(%0)\n\tmovdqu %%xmm4, 0x40(%0)\n\tmovdqu %%xmm5, 0x50(%0)\n\t"
      "movdqu %%xmm6, 0x60(%0)\n\tmovdqu %%xmm7, 0x70(%0)\n\t"
#if defined(__x86_64__)
      "movdqu %%xmm8, 0x80(%0)\n\tmovdqu %%xmm9, 0x90(%0)\n\tmovdqu %%xmm10, 0xa0(%0)\n\t"
      "movdqu %%xmm11, 0xb0(%0)\n\tmovdqu %%xmm12, 0xc0(%0)\n\tmovdqu %%xmm13, 0xd0(%0)\n\t"
      "movdqu %%xmm14, 0xe0(%0)\n\tmovdqu %%xmm15, 0xf0(%0)\n\t"
#endif
      :
      : "r"(regs)
      : "memory");
}

// A session's key schedule, and the blocks one call works on.
struct Work {
  uint8_t key[16], enc[176], dec[176], iv[16], in[64], out[64];
};

// The registers a call into the instructions left behind hold none of the 22 round keys, in
// encipher or decipher form: a key in a register outlives the session, and is written to the stack
// by whatever next saves the registers (the dynamic linker's lazy binding does).
TEST(AesHardware, LeavesNoRoundKeyInTheVectorRegisters) {
  if (!Aes128::HardwareAvailable()) {
    GTEST_SKIP() << "this CPU has no AES instructions";
  }
  namespace hw = vorlex::crypto::aes_hw;
  std::mt19937 rng(11);
  Work w{};
  const Bytes key = RandomBytes(rng, 16), data = RandomBytes(rng, 64);
  std::memcpy(w.key, key.data(), 16);
  std::memcpy(w.in, data.data(), 64);
  uint8_t enc[176], dec[176];
  hw::ExpandKey(w.key, enc, dec);
  struct Case {
    const char* name;
    void (*call)(void*);
  } cases[] = {
      {"ExpandKey",
       [](void* p) {
         auto* x = static_cast<Work*>(p);
         hw::ExpandKey(x->key, x->enc, x->dec);
       }},
      {"Encrypt",
       [](void* p) {
         auto* x = static_cast<Work*>(p);
         hw::Encrypt(x->enc, x->in, x->out);
       }},
      {"Decrypt",
       [](void* p) {
         auto* x = static_cast<Work*>(p);
         hw::Decrypt(x->dec, x->in, x->out);
       }},
      {"CbcEncrypt",
       [](void* p) {
         auto* x = static_cast<Work*>(p);
         hw::CbcEncrypt(x->enc, x->iv, x->in, x->out, sizeof x->in);
       }},
      {"CbcEncrypt without output",
       [](void* p) {
         auto* x = static_cast<Work*>(p);
         hw::CbcEncrypt(x->enc, x->iv, x->in, nullptr, sizeof x->in);
       }},
  };
  for (const Case& c : cases) {
    std::memcpy(w.enc, enc, sizeof enc);
    std::memcpy(w.dec, dec, sizeof dec);
    unsigned char regs[16][16] = {};
    CallThenReadRegisters(c.call, &w, regs);
    for (int r = 0; r < kVectorRegisters; ++r) {
      for (int k = 0; k < 11; ++k) {
        EXPECT_NE(std::memcmp(regs[r], enc + 16 * k, 16), 0)
            << c.name << ": xmm" << r << " holds round key " << k;
        EXPECT_NE(std::memcmp(regs[r], dec + 16 * k, 16), 0)
            << c.name << ": xmm" << r << " holds decipher round key " << k;
      }
    }
  }
}

#endif

}  // namespace
