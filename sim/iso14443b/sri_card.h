// An SRI512 or SRI4K memory card: a random chip ID per initiate or 16-slot call (its low 4 bits
// name the slot it answers in), select by chip ID, 4-byte blocks, an 8-byte UID.
//
// Memory as the real chips lay it out: blocks 0-4 hold one-time bits (a write can only clear
// bits), blocks 5 and 6 are counters that only count down (value least significant byte first),
// the rest is plain memory; any block can be write-protected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "core/frame.h"
#include "iso14443b/error_codes.h"

namespace vorlex::sim {

class SriCard {
 public:
  using Block = std::array<uint8_t, 4>;
  static constexpr size_t kSri512Blocks = 16, kSri4kBlocks = 128;
  static constexpr size_t kOtpBlocks = 5;  // blocks 0-4
  static constexpr size_t kFirstCounter = 5, kLastCounter = 6;

  // Ready: powered, waiting for initiate. Inventory: takes part in the anticollision.
  // Selected: answers block and UID commands. Deselected: answers only a select of its chip ID.
  // Deactivated: silent until the field is reset.
  enum class State { Ready, Inventory, Selected, Deselected, Deactivated };

  // `blocks` holds the memory from block 0 (block_count blocks); `locked` the write-protected blocks.
  SriCard(size_t block_count, std::array<uint8_t, 8> uid, std::vector<Block> blocks, std::set<size_t> locked);

  State state() const { return state_; }
  uint8_t chip_id() const { return chip_id_; }
  size_t block_count() const { return blocks_.size(); }
  const Block& block(size_t n) const { return blocks_.at(n); }
  const std::array<uint8_t, 8>& uid() const { return uid_; }

  // Each returns the chip ID the card answers with, or nullopt when it stays silent.
  std::optional<uint8_t> Initiate(std::mt19937& random);
  std::optional<uint8_t> PCall16(std::mt19937& random);
  std::optional<uint8_t> SlotMarker(uint8_t slot) const;
  // A select of another chip ID sends a selected card to Deselected.
  std::optional<uint8_t> Select(uint8_t chip_id);

  // Commands to the selected card; the caller sends them only while state() is Selected.
  Answer Read(size_t n) const;
  Answer Write(size_t n, const Block& data);
  Answer GetUid() const;
  void Complete() { state_ = State::Deactivated; }
  void ResetToInventory() { state_ = State::Inventory; }

  void Reset() { state_ = State::Ready; }

 private:
  std::array<uint8_t, 8> uid_;
  std::vector<Block> blocks_;
  std::set<size_t> locked_;
  State state_ = State::Ready;
  uint8_t chip_id_ = 0;
};

}  // namespace vorlex::sim
