// Des: known answers from the published DES validation material, the fast form held bit by bit
// against the standard's tables, and random work checked against OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crypto/des.h"
#include "crypto/des_tables.h"
#include "vorlex.h"

namespace {

namespace t = vorlex::crypto::des_tables;
namespace fast = vorlex::crypto::des_fast;
using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += digits[c >> 4];
    s += digits[c & 0xF];
  }
  return s;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

// Runs Des with separate buffers; bytes past Length in the output stay 0xEE so stray writes show.
Bytes RunDes(Bytes key, Bytes in, int chaining, int direction, int length = -1, int key_len = 16) {
  if (length < 0) {
    length = static_cast<int>(in.size());
  }
  Bytes out(in.size() + 16, 0xEE);
  EXPECT_EQ(Des(key.data(), key_len, in.data(), length, out.data(), chaining, direction), RESULT_OK);
  return out;
}

Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// ---- the standard's DES, written straight from the tables ----

template <std::size_t N>
std::uint64_t Permute(std::uint64_t in, unsigned width, const std::array<std::uint8_t, N>& table) {
  std::uint64_t out = 0;
  for (std::size_t j = 0; j < N; ++j) {
    out = (out << 1) | ((in >> (width - table[j])) & 1);
  }
  return out;
}

std::uint32_t RefF(std::uint32_t r, std::uint64_t k48) {
  const std::uint64_t x = Permute(r, 32, t::kE) ^ k48;
  std::uint32_t s = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned v = (x >> (42 - 6 * i)) & 0x3F;
    const unsigned row = ((v >> 5) << 1) | (v & 1);
    s = (s << 4) | t::kS[i][row][(v >> 1) & 0xF];
  }
  return static_cast<std::uint32_t>(Permute(s, 32, t::kP));
}

std::array<std::uint64_t, 16> RefRoundKeys(std::uint64_t key) {
  const std::uint64_t cd = Permute(key, 64, t::kPc1);
  std::uint64_t c = cd >> 28, d = cd & 0xFFFFFFF;
  std::array<std::uint64_t, 16> ks{};
  for (unsigned i = 0; i < 16; ++i) {
    for (unsigned s = 0; s < t::kShifts[i]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    ks[i] = Permute(c << 28 | d, 56, t::kPc2);
  }
  return ks;
}

std::uint64_t RefDes(std::uint64_t key, std::uint64_t block, bool encipher) {
  const auto ks = RefRoundKeys(key);
  const std::uint64_t ip = Permute(block, 64, t::kIp);
  std::uint32_t l = static_cast<std::uint32_t>(ip >> 32), r = static_cast<std::uint32_t>(ip);
  for (unsigned i = 0; i < 16; ++i) {
    const std::uint32_t next = l ^ RefF(r, ks[encipher ? i : 15 - i]);
    l = r;
    r = next;
  }
  return Permute(std::uint64_t{r} << 32 | l, 64, t::kFp);
}

// The split round key back to the 48 bits the standard prints.
std::uint64_t Unsplit(const fast::RoundKey& k) {
  std::uint64_t k48 = 0;
  for (unsigned g = 0; g < 8; ++g) {
    const std::uint32_t word = g % 2 == 0 ? k.a : k.b;
    k48 = (k48 << 6) | ((word >> (24 - 8 * (g / 2))) & 0x3F);
  }
  return k48;
}

fast::RoundKey SplitKey(std::uint64_t k48) {
  fast::RoundKey k{0, 0};
  for (unsigned g = 0; g < 8; ++g) {
    const std::uint32_t group = (k48 >> (42 - 6 * g)) & 0x3F;
    (g % 2 == 0 ? k.a : k.b) |= group << (24 - 8 * (g / 2));
  }
  return k;
}

std::uint64_t Load64(const Bytes& b, std::size_t at = 0) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    v = v << 8 | b[at + i];
  }
  return v;
}

// ---- OpenSSL as the independent reference: its ECB block operations plus the chaining table ----

Bytes OpenSslExpected(const Bytes& key, const Bytes& in, bool chaining, bool forward) {
  DES_cblock k1, k2;
  std::copy(key.begin(), key.begin() + 8, k1);
  std::copy(key.begin() + 8, key.begin() + 16, k2);
  DES_key_schedule s1, s2;
  DES_set_key_unchecked(&k1, &s1);
  DES_set_key_unchecked(&k2, &s2);
  const bool single = std::equal(key.begin(), key.begin() + 8, key.begin() + 8);
  const int enc = forward ? DES_ENCRYPT : DES_DECRYPT;
  auto cipher = [&](DES_cblock& block) {
    DES_cblock result;
    if (single) {
      DES_ecb_encrypt(&block, &result, &s1, enc);
    } else {
      DES_ecb3_encrypt(&block, &result, &s1, &s2, &s1, enc);
    }
    std::copy(result, result + 8, block);
  };
  Bytes out(in.size());
  DES_cblock v = {0};
  for (std::size_t at = 0; at + 8 <= in.size(); at += 8) {
    DES_cblock block;
    std::copy(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at) + 8, block);
    if (chaining) {
      for (int i = 0; i < 8; ++i) {
        block[i] ^= v[i];
      }
      cipher(block);
      std::copy(block, block + 8, v);
    } else {
      DES_cblock plain;
      std::copy(block, block + 8, plain);
      cipher(block);
      for (int i = 0; i < 8; ++i) {
        block[i] ^= v[i];
      }
      std::copy(plain, plain + 8, v);
    }
    std::copy(block, block + 8, out.begin() + static_cast<long>(at));
  }
  return out;
}

// ---- known answers ----

struct Kat {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Single-block DES known answers. A single block is the plain cipher whatever Chaining says.
const Kat kSingleBlockKats[] = {
    // FIPS 81, Appendix B, ECB mode example, first block ("Now is t").
    {"FIPS 81 ECB", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    // NIST SP 800-20, Table 1: variable plaintext known answer test.
    {"SP 800-20 T1", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"SP 800-20 T1", "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"SP 800-20 T1", "0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    // NIST SP 800-20, Table 2: variable key known answer test.
    {"SP 800-20 T2", "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"SP 800-20 T2", "4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"SP 800-20 T2", "2001010101010101", "0000000000000000", "7ad16ffb79c45926"},
    // NIST SP 800-20, Table 3: permutation operation known answer test.
    {"SP 800-20 T3", "1046913489980131", "0000000000000000", "88d55e54f54c97b4"},
    {"SP 800-20 T3", "1007103489988020", "0000000000000000", "0c0cc00c83ea48fd"},
    {"SP 800-20 T3", "10071034c8980120", "0000000000000000", "83bc8ef3a6570183"},
    // NIST SP 800-20, Table 4: substitution table known answer test.
    {"SP 800-20 T4", "7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"SP 800-20 T4", "0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"SP 800-20 T4", "07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
};

TEST(DesKnownAnswer, SingleBlockBothDirectionsAnyChaining) {
  for (const Kat& kat : kSingleBlockKats) {
    SCOPED_TRACE(std::string(kat.source) + " key " + kat.key + " plain " + kat.plain);
    const Bytes k = FromHex(kat.key), key = Concat(k, k), p = FromHex(kat.plain), c = FromHex(kat.cipher);
    for (int chaining : {0, 1}) {
      EXPECT_EQ(ToHex(Head(RunDes(key, p, chaining, 1), 8)), kat.cipher);
      EXPECT_EQ(ToHex(Head(RunDes(key, c, chaining, 0), 8)), kat.plain);
    }
    // The table form agrees too, so the tables themselves are checked, not only their fast form.
    EXPECT_EQ(RefDes(Load64(k), Load64(p), true), Load64(c));
  }
}

// FIPS 81, Appendix C, CBC mode example: key 0123456789abcdef, IV 1234567890abcdef, plaintext
// "Now is the time for all ". The chain starts from zero here, so the IV is folded into the first
// plaintext block; CBC is unchanged by that.
TEST(DesKnownAnswer, Fips81CbcExample) {
  const Bytes k = FromHex("0123456789abcdef"), key = Concat(k, k);
  Bytes plain = FromHex("4e6f77206973207468652074696d6520666f7220616c6c20");
  const Bytes iv = FromHex("1234567890abcdef");
  for (int i = 0; i < 8; ++i) {
    plain[i] ^= iv[i];
  }
  const std::string cipher = "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6";
  EXPECT_EQ(ToHex(Head(RunDes(key, plain, 1, 1), 24)), cipher);
  EXPECT_EQ(Head(RunDes(key, FromHex(cipher), 0, 0), 24), plain);
}

// The OpenSSL reference for Triple DES is itself held to NIST SP 800-67 (Rev. 1, Appendix B): the
// three-key example there fixes the E-D-E order and the key roles that the two-key checks rely on.
TEST(DesKnownAnswer, TripleDesReferenceMatchesSp80067Example) {
  DES_cblock k1, k2, k3;
  const Bytes b1 = FromHex("0123456789abcdef"), b2 = FromHex("23456789abcdef01"),
              b3 = FromHex("456789abcdef0123");
  std::copy(b1.begin(), b1.end(), k1);
  std::copy(b2.begin(), b2.end(), k2);
  std::copy(b3.begin(), b3.end(), k3);
  DES_key_schedule s1, s2, s3;
  DES_set_key_unchecked(&k1, &s1);
  DES_set_key_unchecked(&k2, &s2);
  DES_set_key_unchecked(&k3, &s3);
  const Bytes plain = FromHex("54686520717566636b2062726f776e20666f78206a756d70");
  Bytes out(24);
  for (int at = 0; at < 24; at += 8) {
    DES_cblock in, res;
    std::copy(plain.begin() + at, plain.begin() + at + 8, in);
    DES_ecb3_encrypt(&in, &res, &s1, &s2, &s3, DES_ENCRYPT);
    std::copy(res, res + 8, out.begin() + at);
  }
  EXPECT_EQ(ToHex(out), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
}

// Two-key Triple DES is E K1 . D K2 . E K1 of single DES, whose table form the known answers above
// fix; and deciphering undoes it.
TEST(DesKnownAnswer, TwoKeyTripleIsEdeOfSingle) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 50; ++i) {
    const std::uint64_t k1 = rng(), k2 = rng(), p = rng();
    const std::uint64_t c = RefDes(k1, RefDes(k2, RefDes(k1, p, true), false), true);
    Bytes key(16), block(8);
    for (int j = 0; j < 8; ++j) {
      key[j] = static_cast<unsigned char>(k1 >> (56 - 8 * j));
      key[8 + j] = static_cast<unsigned char>(k2 >> (56 - 8 * j));
      block[j] = static_cast<unsigned char>(p >> (56 - 8 * j));
    }
    const Bytes enc = Head(RunDes(key, block, 1, 1), 8);
    EXPECT_EQ(Load64(enc), c);
    EXPECT_EQ(Head(RunDes(key, enc, 1, 0), 8), block);
  }
}

// ---- the fast form against the tables, bit by bit ----

TEST(DesFastForm, PermutationsMoveEachBitWhereTheTablesSay) {
  for (unsigned in_bit = 1; in_bit <= 64; ++in_bit) {
    const std::uint64_t block = std::uint64_t{1} << (64 - in_bit);
    EXPECT_EQ(fast::InitialPermutation(block), Permute(block, 64, t::kIp)) << "IP, input bit " << in_bit;
    EXPECT_EQ(fast::FinalPermutation(block), Permute(block, 64, t::kFp)) << "FP, input bit " << in_bit;
  }
}

TEST(DesFastForm, FeistelMatchesExpansionSelectionAndP) {
  // Every 6-bit value into every selection function, with the others fed zero, then into all eight at
  // once (they share one word in the fast form), then random inputs.
  for (unsigned box = 0; box < 8; ++box) {
    for (std::uint64_t v = 0; v < 64; ++v) {
      const std::uint64_t k48 = v << (42 - 6 * box);
      ASSERT_EQ(fast::Feistel(0, SplitKey(k48)), RefF(0, k48)) << "S" << box + 1 << " input " << v;
    }
  }
  for (std::uint64_t v = 0; v < 64; ++v) {
    const std::uint64_t k48 = v * 0x041041041041;  // v in each of the eight groups
    ASSERT_EQ(fast::Feistel(0, SplitKey(k48)), RefF(0, k48)) << "all boxes, input " << v;
  }
  std::mt19937_64 rng(1);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t r = static_cast<std::uint32_t>(rng());
    const std::uint64_t k48 = rng() >> 16;
    ASSERT_EQ(fast::Feistel(r, SplitKey(k48)), RefF(r, k48)) << std::hex << "R " << r << " K " << k48;
  }
}

TEST(DesFastForm, ScheduleMatchesPc1ShiftsAndPc2) {
  std::mt19937_64 rng(2);
  std::vector<std::uint64_t> keys = {0, ~std::uint64_t{0}};
  for (unsigned bit = 0; bit < 64; ++bit) {
    keys.push_back(std::uint64_t{1} << bit);
  }
  for (int i = 0; i < 200; ++i) {
    keys.push_back(rng());
  }
  for (std::uint64_t key : keys) {
    const auto want = RefRoundKeys(key);
    fast::Schedule enc, dec;
    fast::MakeSchedule(key, true, enc);
    fast::MakeSchedule(key, false, dec);
    for (unsigned i = 0; i < 16; ++i) {
      ASSERT_EQ(Unsplit(enc[i]), want[i]) << std::hex << "key " << key << " round " << std::dec << i + 1;
      ASSERT_EQ(Unsplit(dec[i]), want[15 - i])
          << std::hex << "key " << key << " decipher slot " << std::dec << i;
    }
  }
}

TEST(DesFastForm, BlockMatchesTableForm) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t key = rng(), block = rng();
    fast::Schedule enc, dec;
    fast::MakeSchedule(key, true, enc);
    fast::MakeSchedule(key, false, dec);
    ASSERT_EQ(fast::Block(block, enc), RefDes(key, block, true));
    ASSERT_EQ(fast::Block(block, dec), RefDes(key, block, false));
  }
}

// ---- against OpenSSL: random keys, lengths and all four flag combinations ----

struct Flags {
  int chaining;
  int direction;
};
const Flags kAllFlags[] = {{1, 1}, {0, 0}, {1, 0}, {0, 1}};

class DesAgainstOpenSsl : public ::testing::TestWithParam<bool /*equal halves*/> {};

TEST_P(DesAgainstOpenSsl, RandomKeysLengthsAndFlags) {
  std::mt19937_64 rng(GetParam() ? 11 : 12);
  for (int round = 0; round < 300; ++round) {
    Bytes key(16);
    for (auto& b : key) {
      b = static_cast<unsigned char>(rng());
    }
    if (GetParam()) {
      std::copy(key.begin(), key.begin() + 8, key.begin() + 8);
    }
    const std::size_t n = 8 * (1 + rng() % 31);
    Bytes in(n);
    for (auto& b : in) {
      b = static_cast<unsigned char>(rng());
    }
    for (const Flags& f : kAllFlags) {
      SCOPED_TRACE("key " + ToHex(key) + " n " + std::to_string(n) + " chaining " +
                   std::to_string(f.chaining) + " direction " + std::to_string(f.direction));
      const Bytes want = OpenSslExpected(key, in, f.chaining, f.direction);
      const Bytes got = RunDes(key, in, f.chaining, f.direction);
      ASSERT_EQ(ToHex(Head(got, n)), ToHex(want));
      ASSERT_EQ(Bytes(got.begin() + static_cast<long>(n), got.end()), Bytes(16, 0xEE)) << "wrote past Length";

      // In place: the same result, for every flag combination.
      Bytes buf = in;
      ASSERT_EQ(Des(key.data(), 16, buf.data(), static_cast<int>(n), buf.data(), f.chaining, f.direction),
                RESULT_OK);
      ASSERT_EQ(ToHex(buf), ToHex(want)) << "in place";
    }
    // CBC decryption undoes CBC encryption, as do the two DESFire-side rows each other.
    EXPECT_EQ(Head(RunDes(key, Head(RunDes(key, in, 1, 1), n), 0, 0), n), in);
    EXPECT_EQ(Head(RunDes(key, Head(RunDes(key, in, 1, 0), n), 0, 1), n), in);
  }
}

INSTANTIATE_TEST_SUITE_P(Halves, DesAgainstOpenSsl, ::testing::Values(true, false), [](const auto& info) {
  return info.param ? "EqualSingleDes" : "DifferentTripleDes";
});

// ---- lengths, KeyLen, null buffers ----

const Bytes kKey = FromHex("0123456789abcdeffedcba9876543210");

TEST(DesLength, OnlyWholeBlocksOfTheLowEightBits) {
  Bytes in(300);
  for (std::size_t i = 0; i < in.size(); ++i) {
    in[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  const Bytes first_block = OpenSslExpected(kKey, Head(in, 8), true, true);

  // Nothing written for lengths whose low 8 bits are not a whole number of blocks, or are zero.
  for (int length : {12, 1, 7, 0, 256, 255, 263, 512, -1}) {
    SCOPED_TRACE("Length " + std::to_string(length));
    Bytes out(in.size(), 0xEE);
    EXPECT_EQ(Des(const_cast<unsigned char*>(kKey.data()), 16, in.data(), length, out.data(), 1, 1),
              RESULT_OK);
    EXPECT_EQ(out, Bytes(in.size(), 0xEE));
  }

  // 264 mod 256 = 8: exactly one block is processed and nothing after it written.
  Bytes out(in.size(), 0xEE);
  EXPECT_EQ(Des(const_cast<unsigned char*>(kKey.data()), 16, in.data(), 264, out.data(), 1, 1), RESULT_OK);
  EXPECT_EQ(Head(out, 8), first_block);
  EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(in.size() - 8, 0xEE));

  // -8 has low bits 0xF8: 248 bytes, the longest chain one call can take.
  const Bytes longest = RunDes(kKey, Head(in, 248), 1, 1, -8);
  EXPECT_EQ(Head(longest, 248), OpenSslExpected(kKey, Head(in, 248), true, true));
}

TEST(DesLength, KeyLenIsNotRead) {
  const Bytes in = FromHex("00112233445566778899aabbccddeeff");
  const Bytes want = RunDes(kKey, in, 1, 1);
  for (int key_len : {0, 8, -1, 24}) {
    EXPECT_EQ(RunDes(kKey, in, 1, 1, -1, key_len), want) << "KeyLen " << key_len;
  }
}

TEST(DesLength, NullBufferWithWorkToDoIsRefused) {
  Bytes key = kKey, in(16, 0x5A), out(16, 0xEE);
  EXPECT_EQ(Des(nullptr, 16, in.data(), 16, out.data(), 1, 1), RESULT_BAD_PARAM);
  EXPECT_EQ(Des(key.data(), 16, nullptr, 16, out.data(), 1, 1), RESULT_BAD_PARAM);
  EXPECT_EQ(out, Bytes(16, 0xEE));
  EXPECT_EQ(Des(key.data(), 16, in.data(), 16, nullptr, 1, 1), RESULT_BAD_PARAM);
  // Nothing to process: nothing is touched, so there is nothing to refuse.
  EXPECT_EQ(Des(nullptr, 16, nullptr, 12, nullptr, 1, 1), RESULT_OK);
}

}  // namespace
