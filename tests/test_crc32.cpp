// The DESFire CRC32: the catalogued check value and the running form.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/crc32.h"

namespace {

using vorlex::crypto::DesfireCrc32;

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The CRC RevEng catalogue lists this CRC (reflected 0x04C11DB7, init 0xFFFFFFFF, no final XOR) as
// CRC-32/JAMCRC, check value ("123456789") 0x340BC6D9: the complement of CRC-32/ISO-HDLC's
// 0xCBF43926, which differs only by the final XOR.
TEST(DesfireCrc32, CheckValues) {
  EXPECT_EQ(DesfireCrc32(Bytes("123456789"), 9), 0x340BC6D9u);
  EXPECT_EQ(DesfireCrc32(Bytes(""), 0), 0xFFFFFFFFu);
  EXPECT_EQ(~DesfireCrc32(Bytes("The quick brown fox jumps over the lazy dog"), 43), 0x414FA339u);
}

TEST(DesfireCrc32, RunsOverPieces) {
  const char* s = "123456789";
  for (size_t cut = 0; cut <= 9; ++cut) {
    EXPECT_EQ(DesfireCrc32(Bytes(s) + cut, 9 - cut, DesfireCrc32(Bytes(s), cut)), 0x340BC6D9u) << cut;
  }
}

}  // namespace
