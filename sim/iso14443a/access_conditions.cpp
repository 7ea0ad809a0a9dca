#include "iso14443a/access_conditions.h"

namespace vorlex::sim::iso14443a {
namespace {

using K = Keys;

// Indexed by C1*4 + C2*2 + C3, as the card's datasheet tabulates them.
constexpr DataRights kData[8] = {
    /* 000 */ {K::Both, K::Both, K::Both, K::Both},
    /* 001 */ {K::Both, K::None, K::None, K::Both},
    /* 010 */ {K::Both, K::None, K::None, K::None},
    /* 011 */ {K::B, K::B, K::None, K::None},
    /* 100 */ {K::Both, K::B, K::None, K::None},
    /* 101 */ {K::B, K::None, K::None, K::None},
    /* 110 */ {K::Both, K::B, K::B, K::Both},
    /* 111 */ {K::None, K::None, K::None, K::None},
};

constexpr TrailerRights kTrailer[8] = {
    /* 000 */ {K::A, K::A, K::None, K::A, K::A},
    /* 001 */ {K::A, K::A, K::A, K::A, K::A},
    /* 010 */ {K::None, K::A, K::None, K::A, K::None},
    /* 011 */ {K::B, K::Both, K::B, K::None, K::B},
    /* 100 */ {K::B, K::Both, K::None, K::None, K::B},
    /* 101 */ {K::None, K::Both, K::B, K::None, K::None},
    /* 110 */ {K::None, K::Both, K::None, K::None, K::None},
    /* 111 */ {K::None, K::Both, K::None, K::None, K::None},
};

}  // namespace

std::optional<Conditions> DecodeAccessBits(uint8_t byte6, uint8_t byte7, uint8_t byte8) {
  const uint8_t c1 = byte7 >> 4, c2 = byte8 & 0x0F, c3 = byte8 >> 4;
  const uint8_t n1 = byte6 & 0x0F, n2 = byte6 >> 4, n3 = byte7 & 0x0F;
  if ((c1 ^ n1) != 0x0F || (c2 ^ n2) != 0x0F || (c3 ^ n3) != 0x0F) return std::nullopt;
  Conditions c{};
  for (int g = 0; g < 4; ++g)
    c[g] = static_cast<uint8_t>(((c1 >> g) & 1) << 2 | ((c2 >> g) & 1) << 1 | ((c3 >> g) & 1));
  return c;
}

std::array<uint8_t, 3> EncodeAccessBits(const Conditions& c) {
  uint8_t c1 = 0, c2 = 0, c3 = 0;
  for (int g = 0; g < 4; ++g) {
    c1 |= static_cast<uint8_t>(((c[g] >> 2) & 1) << g);
    c2 |= static_cast<uint8_t>(((c[g] >> 1) & 1) << g);
    c3 |= static_cast<uint8_t>((c[g] & 1) << g);
  }
  return {static_cast<uint8_t>((~c2 & 0x0F) << 4 | (~c1 & 0x0F)),
          static_cast<uint8_t>(c1 << 4 | (~c3 & 0x0F)), static_cast<uint8_t>(c3 << 4 | c2)};
}

DataRights DataBlockRights(uint8_t condition) { return kData[condition & 7]; }
TrailerRights TrailerBlockRights(uint8_t condition) { return kTrailer[condition & 7]; }

}  // namespace vorlex::sim::iso14443a
