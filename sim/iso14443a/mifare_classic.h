// Mifare Classic 1K and 4K: sectors guarded by keys A and B and the access conditions of their
// trailers, data and value blocks, and the transfer buffer of the value operations. The reader
// runs the Crypto1 session; the model checks the key against the sector trailer.
#pragma once

#include <optional>
#include <vector>

#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

class MifareClassic : public MifareCard {
 public:
  enum class Size { k1K, k4K };

  // A card as it leaves the factory: the manufacturer block (UID, and for a 4-byte UID its BCC,
  // SAK and ATQA), zero data blocks, and every trailer with the transport key FF FF FF FF FF FF as
  // keys A and B and the access bytes FF 07 80 69. `uid` has 4 or 7 bytes.
  MifareClassic(Size size, Bytes uid);

  Bytes uid() const override { return uid_; }
  // 1K: 0x0004, 4K: 0x0002; 0x0044 and 0x0042 with a 7-byte UID (low byte first, as on the air).
  std::array<uint8_t, 2> atqa() const override;
  // 1K 0x08, 4K 0x18.
  uint8_t sak() const override { return size_ == Size::k1K ? 0x08 : 0x18; }
  void Reset() override;

  size_t SectorOf(uint8_t block) const override;
  ErrorCode Authenticate(KeyType type, uint8_t block, const Key& key) override;
  ErrorCode Read(uint8_t block, Block& out) override;
  ErrorCode Write(uint8_t block, const Block& data) override;
  ErrorCode Value(ValueOp op, uint8_t block, int32_t operand) override;
  ErrorCode Transfer(uint8_t block) override;

  size_t blocks() const { return memory_.size(); }
  bool IsTrailer(size_t block) const { return block == TrailerOf(SectorOf(static_cast<uint8_t>(block))); }
  // Raw memory, for decks and tests: no key, no access conditions.
  Block& block(size_t n) { return memory_.at(n); }

 private:
  size_t FirstBlock(size_t sector) const;
  size_t TrailerOf(size_t sector) const;
  // The access group (0-2 data, 3 trailer) a block falls in.
  size_t GroupOf(size_t block) const;
  // The conditions of the block's sector; the trailer was checked when it was written.
  uint8_t ConditionOf(size_t block) const;
  // kOk when `block` exists and its sector is authenticated with a key that may be used.
  ErrorCode CheckSession(uint8_t block) const;
  ErrorCode WriteTrailer(size_t block, const Block& data);

  Size size_;
  Bytes uid_;
  std::vector<Block> memory_;
  std::optional<size_t> sector_;   // authenticated sector
  KeyType key_ = KeyType::A;       // the key it was authenticated with
  std::optional<Block> transfer_;  // the transfer buffer, once a value operation filled it
};

}  // namespace vorlex::sim::iso14443a
