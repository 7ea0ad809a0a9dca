// A type A card with the memory commands that the reader runs for it (Mifare Classic, Ultralight).
// The reader speaks the radio protocol and its crypto; the family parses the reader commands and
// hands the card the operations, each answered with an error code (kOk = done).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/type_a_card.h"
#include "iso14443a/error_codes.h"

namespace vorlex::sim::iso14443a {

using Block = std::array<uint8_t, 16>;
using Key = std::array<uint8_t, 6>;

enum class KeyType : uint8_t { A, B };

// The operations of a value block that go through the card's transfer buffer.
enum class ValueOp : uint8_t { Increment, Decrement, Restore };

class MifareCard : public TypeACard {
 public:
  // The sector a block lies in, which names the key store slots used for it.
  virtual size_t SectorOf(uint8_t block) const { return block / 4u; }
  // Authenticates the sector of `block` with `key` as key A or B. On a mismatch the card answers
  // kAuthFailed and forgets any earlier authentication (the family deselects it).
  virtual ErrorCode Authenticate(KeyType type, uint8_t block, const Key& key) = 0;
  // 16 bytes from `block` (an Ultralight: four pages from that page on).
  virtual ErrorCode Read(uint8_t block, Block& out) = 0;
  // 16 bytes to `block` (an Ultralight: the first four bytes to that page).
  virtual ErrorCode Write(uint8_t block, const Block& data) = 0;
  // 4 bytes to an Ultralight page.
  virtual ErrorCode WritePage(uint8_t page, const std::array<uint8_t, 4>& data) {
    (void)page;
    (void)data;
    return kNotSupported;
  }
  // Loads the value of `block`, changed by `operand`, into the transfer buffer.
  virtual ErrorCode Value(ValueOp op, uint8_t block, int32_t operand) {
    (void)op;
    (void)block;
    (void)operand;
    return kNotSupported;
  }
  // Writes the transfer buffer to `block` as a value block.
  virtual ErrorCode Transfer(uint8_t block) {
    (void)block;
    return kNotSupported;
  }
};

}  // namespace vorlex::sim::iso14443a
