/*
 * Simulates one SRI card: a state machine that decides whether it answers, and a block memory with
 * different write rules per area. Initiate, PCall16, SlotMarker and Select check the state
 * themselves and return nullopt for silence. Read, Write and GetUid do not, and rely on the caller
 * to address selected cards only.
 */
#include "iso14443b/sri_card.h"

#include <stdexcept>
#include <string>

namespace vorlex::sim {
namespace {

using namespace iso14443b;

uint32_t CounterValue(const SriCard::Block& b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

uint8_t RandomChipId(std::mt19937& random) { return static_cast<uint8_t>(random() & 0xFF); }

}  // namespace

SriCard::SriCard(size_t block_count, std::array<uint8_t, 8> uid, std::vector<Block> blocks,
                 std::set<size_t> locked)
    : uid_(uid), blocks_(std::move(blocks)), locked_(std::move(locked)) {
  // The checks use the members because the parameters have already been moved from.
  if (blocks_.size() != block_count)
    throw std::runtime_error("the card has " + std::to_string(block_count) + " blocks, not " +
                             std::to_string(blocks_.size()));
  for (size_t n : locked_)
    if (n >= block_count)
      throw std::runtime_error("locked block " + std::to_string(n) + " lies beyond the memory");
}

std::optional<uint8_t> SriCard::Initiate(std::mt19937& random) {
  if (state_ != State::Ready && state_ != State::Inventory) return std::nullopt;
  state_ = State::Inventory;
  chip_id_ = RandomChipId(random);
  return chip_id_;
}

std::optional<uint8_t> SriCard::PCall16(std::mt19937& random) {
  if (state_ != State::Inventory) return std::nullopt;
  chip_id_ = RandomChipId(random);
  // A card that drew 0x30 answers at once; one that drew 0x3A waits for slot marker 10.
  return SlotMarker(0);
}

std::optional<uint8_t> SriCard::SlotMarker(uint8_t slot) const {
  if (state_ != State::Inventory || (chip_id_ & 0x0F) != slot) return std::nullopt;
  return chip_id_;
}

std::optional<uint8_t> SriCard::Select(uint8_t chip_id) {
  const bool reachable =
      state_ == State::Inventory || state_ == State::Selected || state_ == State::Deselected;
  // A Ready card is left out since it has drawn no chip ID in this field session; chip_id_ may
  // hold 0 or an old value.
  if (!reachable) return std::nullopt;
  if (chip_id != chip_id_) {
    if (state_ == State::Selected) state_ = State::Deselected;
    return std::nullopt;
  }
  state_ = State::Selected;
  return chip_id_;
}

Answer SriCard::Read(size_t n) const {
  if (n >= blocks_.size()) return SriError(kSriNoSuchBlock);
  return Done(Bytes(blocks_[n].begin(), blocks_[n].end()));
}

Answer SriCard::Write(size_t n, const Block& data) {
  if (n >= blocks_.size()) return SriError(kSriNoSuchBlock);
  if (locked_.count(n) != 0) return SriError(kSriWriteProtected);
  Block& b = blocks_[n];
  if (n < kOtpBlocks) {
    // ANDing can only clear bits: F0 written with 3C becomes 30.
    for (size_t i = 0; i < b.size(); ++i) b[i] &= data[i];
  } else if (n >= kFirstCounter && n <= kLastCounter) {
    // A counter at 100 accepts 100 or 99; 101 is refused and the block stays as it was.
    if (CounterValue(data) > CounterValue(b)) return SriError(kSriCountsDown);
    b = data;
  } else {
    b = data;
  }
  return Done();
}

Answer SriCard::GetUid() const { return Done(Bytes(uid_.begin(), uid_.end())); }

}  // namespace vorlex::sim
