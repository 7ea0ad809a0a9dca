// Desfire_DiversifyKey: the worked examples of NXP AN10922, every input length against the same
// derivation done with OpenSSL's ciphers, the master key's version, and the refused arguments.
#include <gtest/gtest.h>

#include <random>

#include "crypto_reference.h"
#include "vorlex.h"

namespace {

using vorlex::test::Bytes;
using vorlex::test::FromHex;
using vorlex::test::RandomBytes;
using vorlex::test::ToHex;
namespace openssl = vorlex::test::openssl;

size_t KeyLength(int type) { return type == DESFIRE_KEY_3K3DES ? 24 : 16; }
size_t MaxInput(int type) { return type == DESFIRE_KEY_AES ? 31 : 15; }

Bytes Diversify(int type, Bytes master, Bytes input) {
  Bytes key(KeyLength(type));
  EXPECT_EQ(
      Desfire_DiversifyKey(type, master.data(), input.data(), static_cast<int>(input.size()), key.data()),
      RESULT_OK);
  return key;
}

// NXP AN10922 (Rev. 2.2), the examples of the note. The DES examples' results are the keys after
// their last step, which restores the master key's version (here 0x55: the low bits of 00 11 22 33
// 44 55 66 77).
TEST(DiversifyKnownAnswer, An10922Examples) {
  struct Case {
    const char* source;
    int type;
    const char* master;
    const char* input;
    const char* key;
  } cases[] = {
      {"AN10922 2.2.1 AES-128 key diversification example", DESFIRE_KEY_AES,
       "00112233445566778899aabbccddeeff", "04782e21801d803042f54e585020416275",
       "a8dd63a3b89d54b37ca802473fda9175"},
      {"AN10922 2TDEA key diversification example", DESFIRE_KEY_2K3DES, "00112233445566778899aabbccddeeff",
       "04782e21801d803042f54e58502041", "16f9587d9e8910c96b9648d006107dd7"},
      {"AN10922 3TDEA key diversification example (Table 5)", DESFIRE_KEY_3K3DES,
       "00112233445566778899aabbccddeeff0102030405060708", "04782e21801d803042f54e5850",
       "2e0dd03774d3fa9b5705ab0bda91ca0b55b8e07fcdbf10ec"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(Diversify(c.type, FromHex(c.master), FromHex(c.input))), c.key) << c.source;
  }
}

// x * 2 in GF(2^(8b)), the CMAC subkey step.
Bytes Double(Bytes v) {
  const uint8_t carry = v[0] >> 7;
  for (size_t i = 0; i + 1 < v.size(); ++i) v[i] = static_cast<uint8_t>(v[i] << 1 | v[i + 1] >> 7);
  v.back() = static_cast<uint8_t>(v.back() << 1) ^ (carry ? (v.size() == 16 ? 0x87 : 0x1B) : 0);
  return v;
}

// The note's derivation written out over OpenSSL's ciphers: per key block, CBC-MAC of the constant,
// the input and 80 00.. padding to two blocks, the last block XORed with K2 (padded) or K1.
Bytes Reference(int type, const Bytes& master, const Bytes& input) {
  const bool aes = type == DESFIRE_KEY_AES;
  const size_t b = aes ? 16 : 8;
  const Bytes k1 = Double(openssl::Block(aes, master, Bytes(b, 0), true)), k2 = Double(k1);
  const Bytes constants = aes                          ? Bytes{0x01}
                          : type == DESFIRE_KEY_2K3DES ? Bytes{0x21, 0x22}
                                                       : Bytes{0x31, 0x32, 0x33};
  Bytes key;
  for (uint8_t constant : constants) {
    Bytes d{constant};
    d.insert(d.end(), input.begin(), input.end());
    const bool padded = d.size() < 2 * b;
    if (padded) d.push_back(0x80);
    d.resize(2 * b, 0);
    for (size_t i = 0; i < b; ++i) d[b + i] ^= (padded ? k2 : k1)[i];
    Bytes iv(b, 0);
    openssl::Cbc(aes, master, iv, d, true);
    key.insert(key.end(), iv.begin(), iv.end());
  }
  if (!aes) {
    for (size_t i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>((key[i] & 0xFE) | (master[i] & 1));
  }
  return key;
}

TEST(DiversifyAgainstOpenSsl, EveryInputLength) {
  std::mt19937 rng(10922);
  for (int type : {DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES, DESFIRE_KEY_AES}) {
    for (size_t n = 1; n <= MaxInput(type); ++n) {
      const Bytes master = RandomBytes(rng, KeyLength(type)), input = RandomBytes(rng, n);
      ASSERT_EQ(ToHex(Diversify(type, master, input)), ToHex(Reference(type, master, input)))
          << type << " " << n;
    }
  }
}

// DES ignores the parity bits, so a master key differing only in its version gives the same key
// but for the version, which follows the master key's.
TEST(DiversifyVersion, FollowsTheMasterKey) {
  const Bytes input = FromHex("04782e21801d803042f54e5850");
  for (int type : {DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES}) {
    Bytes master(KeyLength(type), 0x42);  // version 0
    const Bytes v0 = Diversify(type, master, input);
    for (size_t i = 0; i < 8; ++i) master[i] |= 1;  // version 0xFF
    const Bytes v1 = Diversify(type, master, input);
    for (size_t i = 0; i < v0.size(); ++i) {
      if (i < 8) {
        EXPECT_EQ(v0[i] & 1, 0) << type << " byte " << i;
      }
      EXPECT_EQ(v1[i], i < 8 ? (v0[i] | 1) : v0[i]) << type << " byte " << i;
    }
  }
}

TEST(DiversifyBuffers, KeyMayBeMasterKeyOrInput) {
  const Bytes master = FromHex("00112233445566778899aabbccddeeff0102030405060708");
  const Bytes input = FromHex("04782e21801d803042f54e58502041");
  for (int type : {DESFIRE_KEY_2K3DES, DESFIRE_KEY_3K3DES, DESFIRE_KEY_AES}) {
    const Bytes mk(master.begin(), master.begin() + static_cast<long>(KeyLength(type)));
    const Bytes expect = Diversify(type, mk, input);
    Bytes in_master = mk;
    ASSERT_EQ(Desfire_DiversifyKey(type, in_master.data(), const_cast<uint8_t*>(input.data()), 15,
                                   in_master.data()),
              RESULT_OK);
    EXPECT_EQ(in_master, expect);
    Bytes in_input = input;
    in_input.resize(24);
    ASSERT_EQ(
        Desfire_DiversifyKey(type, const_cast<uint8_t*>(mk.data()), in_input.data(), 15, in_input.data()),
        RESULT_OK);
    EXPECT_EQ(Bytes(in_input.begin(), in_input.begin() + static_cast<long>(KeyLength(type))), expect);
  }
}

TEST(DiversifyArguments, RefusedWithNothingWritten) {
  Bytes master(24, 0x11), input(40, 0x22);
  struct Case {
    const char* what;
    int type;
    bool null_master, null_input, null_key;
    int len;
  } cases[] = {
      {"type -1", -1, false, false, false, 8},
      {"type 3", 3, false, false, false, 8},
      {"null master key", DESFIRE_KEY_AES, true, false, false, 8},
      {"null input", DESFIRE_KEY_AES, false, true, false, 8},
      {"null key", DESFIRE_KEY_AES, false, false, true, 8},
      {"empty input", DESFIRE_KEY_AES, false, false, false, 0},
      {"negative length", DESFIRE_KEY_2K3DES, false, false, false, -1},
      {"AES input of 32", DESFIRE_KEY_AES, false, false, false, 32},
      {"2K3DES input of 16", DESFIRE_KEY_2K3DES, false, false, false, 16},
      {"3K3DES input of 16", DESFIRE_KEY_3K3DES, false, false, false, 16},
  };
  for (const Case& c : cases) {
    Bytes key(24, 0xEE);
    EXPECT_EQ(
        Desfire_DiversifyKey(c.type, c.null_master ? nullptr : master.data(),
                             c.null_input ? nullptr : input.data(), c.len, c.null_key ? nullptr : key.data()),
        RESULT_BAD_PARAM)
        << c.what;
    EXPECT_EQ(key, Bytes(24, 0xEE)) << c.what;
  }
}

}  // namespace
