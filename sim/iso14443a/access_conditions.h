// The access conditions of a Mifare Classic sector, as its trailer (bytes 6-8) encodes them: for
// each of four groups (three of data blocks, then the trailer) three bits C1 C2 C3, each stored
// once plainly and once inverted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

// C1 C2 C3 of one group as the number C1*4 + C2*2 + C3.
using Conditions = std::array<uint8_t, 4>;

// Trailer bytes 6, 7, 8 -> the conditions; nullopt when a bit disagrees with its inverse.
std::optional<Conditions> DecodeAccessBits(uint8_t byte6, uint8_t byte7, uint8_t byte8);
std::array<uint8_t, 3> EncodeAccessBits(const Conditions& c);

// Who may do something: no key, key A, key B or either.
enum class Keys : uint8_t { None, A, B, Both };
inline bool Allows(Keys who, KeyType key) {
  return who == Keys::Both || (who == Keys::A && key == KeyType::A) || (who == Keys::B && key == KeyType::B);
}

struct DataRights {
  Keys read, write, increment, decrement;  // decrement also stands for transfer and restore
};
DataRights DataBlockRights(uint8_t condition);

struct TrailerRights {
  Keys write_key_a, read_access, write_access, read_key_b, write_key_b;
};
TrailerRights TrailerBlockRights(uint8_t condition);

// Where key B can be read it is plain data: a card authenticated with it refuses every access.
inline bool KeyBIsData(uint8_t trailer_condition) {
  return TrailerBlockRights(trailer_condition).read_key_b != Keys::None;
}

}  // namespace vorlex::sim::iso14443a
