// TripleDes on the library's DES block, and the CBC modes over both ciphers: known answers, the key
// lengths that collapse to single DES, and random work against OpenSSL.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>

#include "crypto/aes.h"
#include "crypto/block_modes.h"
#include "crypto/triple_des.h"
#include "crypto_reference.h"
#include "vorlex.h"

namespace {

using vorlex::crypto::Aes128;
using vorlex::crypto::BlockCipher;
using vorlex::crypto::TripleDes;
using vorlex::test::Bytes;
using vorlex::test::FromHex;
using vorlex::test::RandomBytes;
using vorlex::test::ToHex;
namespace openssl = vorlex::test::openssl;

Bytes Ecb(const BlockCipher& c, const Bytes& in, bool encrypt) {
  Bytes out(in.size());
  for (size_t at = 0; at + c.BlockSize() <= in.size(); at += c.BlockSize()) {
    if (encrypt) {
      c.EncryptBlock(in.data() + at, out.data() + at);
    } else {
      c.DecryptBlock(in.data() + at, out.data() + at);
    }
  }
  return out;
}

// NIST SP 800-67 Rev. 1, Appendix B: the three-key example ("The qufck brown fox jump"), which
// fixes the E-D-E order and the roles of K1, K2, K3.
TEST(TripleDesKnownAnswer, Sp80067ThreeKeyExample) {
  const Bytes key = FromHex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
  const TripleDes des(key.data(), key.size());
  const Bytes plain = FromHex("54686520717566636b2062726f776e20666f78206a756d70");
  const std::string cipher = "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900";
  EXPECT_EQ(ToHex(Ecb(des, plain, true)), cipher);
  EXPECT_EQ(Ecb(des, FromHex(cipher), false), plain);
}

// Keys that name single DES, whatever their length, give single DES (NIST SP 800-20 Table 1 first
// entry: key 0101..01, plain 8000000000000000, cipher 95f8a5e5dd31d900), and a two-key key is the
// three-key key K1 K2 K1 and is what the exported Des computes.
TEST(TripleDesKeys, LengthsAndRepeatedKeys) {
  const Bytes k = FromHex("0101010101010101"), p = FromHex("8000000000000000");
  for (const Bytes& key :
       {k, vorlex::test::openssl::ThreeKeys(k), Bytes(FromHex("0101010101010101 0101010101010101"))}) {
    const TripleDes des(key.data(), key.size());
    EXPECT_EQ(ToHex(Ecb(des, p, true)), "95f8a5e5dd31d900") << key.size();
    EXPECT_EQ(ToHex(Ecb(des, FromHex("95f8a5e5dd31d900"), false)), ToHex(p)) << key.size();
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 20; ++i) {
    Bytes two = RandomBytes(rng, 16), block = RandomBytes(rng, 8);
    const Bytes three = openssl::ThreeKeys(two);
    const TripleDes a(two.data(), 16), b(three.data(), 24);
    EXPECT_EQ(Ecb(a, block, true), Ecb(b, block, true));
    Bytes via_des(8);
    ASSERT_EQ(Des(two.data(), 16, block.data(), 8, via_des.data(), 1, 1), RESULT_OK);
    EXPECT_EQ(Ecb(a, block, true), via_des);
  }
}

TEST(TripleDesKeys, OtherLengthsAreRefused) {
  const Bytes key(32, 0x11);
  for (size_t len : {0u, 7u, 9u, 15u, 17u, 23u, 25u, 32u}) {
    EXPECT_THROW(TripleDes(key.data(), len), std::invalid_argument) << len;
  }
}

// A cipher under test with the OpenSSL cipher that matches it.
struct Kind {
  const char* name;
  bool aes;
  size_t key_len;
};
constexpr Kind kKinds[] = {
    {"DES", false, 8}, {"2K3DES", false, 16}, {"3K3DES", false, 24}, {"AES", true, 16}};

// A chain run as two calls, the first over `split` bytes, so that the vector must carry across.
using Mode = void (*)(const BlockCipher&, uint8_t*, const uint8_t*, uint8_t*, size_t);
void InTwoCalls(Mode mode, const BlockCipher& c, Bytes& iv, const uint8_t* in, uint8_t* out, size_t split,
                size_t n) {
  mode(c, iv.data(), in, out, split);
  mode(c, iv.data(), in + split, out + split, n - split);
}

TEST(CbcAgainstOpenSsl, BlocksAndChainsBothWays) {
  std::mt19937 rng(11);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (int i = 0; i < 100; ++i) {
      const Bytes key = RandomBytes(rng, kind.key_len);
      const auto cipher = vorlex::test::MakeCipher(kind.aes, key);
      const size_t b = cipher->BlockSize();
      // Single blocks both ways.
      const Bytes block = RandomBytes(rng, b);
      const Bytes enc = openssl::Block(kind.aes, key, block, true);
      ASSERT_EQ(ToHex(Ecb(*cipher, block, true)), ToHex(enc));
      ASSERT_EQ(ToHex(Ecb(*cipher, enc, false)), ToHex(block));
      // A chain of 0..8 blocks from a random vector, split over two calls so that the vector carries.
      const size_t blocks = rng() % 9, split = blocks == 0 ? 0 : rng() % (blocks + 1);
      const Bytes plain = RandomBytes(rng, blocks * b), iv0 = RandomBytes(rng, b);
      Bytes ref_iv = iv0;
      const Bytes ref = openssl::Cbc(kind.aes, key, ref_iv, plain, true);
      Bytes iv = iv0, out(plain.size());
      InTwoCalls(vorlex::crypto::CbcEncrypt, *cipher, iv, plain.data(), out.data(), split * b, plain.size());
      ASSERT_EQ(ToHex(out), ToHex(ref));
      if (blocks > 0) {
        ASSERT_EQ(iv, ref_iv);
      }
      // Back again, in place.
      iv = iv0;
      InTwoCalls(vorlex::crypto::CbcDecrypt, *cipher, iv, out.data(), out.data(), split * b, out.size());
      ASSERT_EQ(ToHex(out), ToHex(plain));
      if (blocks > 0) {
        ASSERT_EQ(iv, ref_iv);
      }
    }
  }
}

// A trailing partial block is left alone and does not move the vector.
TEST(Cbc, PartialBlockIsLeftAlone) {
  const Bytes key(16, 0x42);
  const Aes128 aes(key.data());
  Bytes iv(16, 0x01), in(20, 0x33), out(20, 0xEE);
  vorlex::crypto::CbcEncrypt(aes, iv.data(), in.data(), out.data(), in.size());
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(4, 0xEE));
  EXPECT_EQ(iv, Bytes(out.begin(), out.begin() + 16));
}

}  // namespace
