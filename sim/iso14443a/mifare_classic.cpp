#include "iso14443a/mifare_classic.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "iso14443a/access_conditions.h"
#include "iso14443a/value_block.h"

namespace vorlex::sim::iso14443a {
namespace {

constexpr size_t kSmallSectorBlocks = 4, kLargeSectorBlocks = 16;
// 4K: sectors 0-31 hold four blocks, 32-39 sixteen.
constexpr size_t kSmallSectors4K = 32;
constexpr size_t kKeyBAt = 10, kAccessAt = 6;
constexpr uint8_t kTransportAccess[4] = {0xFF, 0x07, 0x80, 0x69};

}  // namespace

MifareClassic::MifareClassic(Size size, Bytes uid)
    : size_(size), uid_(std::move(uid)), memory_(size == Size::k1K ? 64 : 256) {
  if (uid_.size() != 4 && uid_.size() != 7) throw std::runtime_error("a Mifare Classic UID has 4 or 7 bytes");
  Block& maker = memory_[0];
  std::copy(uid_.begin(), uid_.end(), maker.begin());
  size_t at = uid_.size();
  if (uid_.size() == 4) {
    maker[at++] = static_cast<uint8_t>(uid_[0] ^ uid_[1] ^ uid_[2] ^ uid_[3]);  // BCC
    maker[at++] = sak();
    maker[at++] = atqa()[0];
    maker[at++] = atqa()[1];
  }
  for (uint8_t fill = 0x62; at < maker.size(); ++at, ++fill) maker[at] = fill;  // manufacturer data
  const size_t sectors = size == Size::k1K ? 16 : 40;
  for (size_t s = 0; s < sectors; ++s) {
    Block& t = memory_[TrailerOf(s)];
    t.fill(0xFF);
    std::copy(std::begin(kTransportAccess), std::end(kTransportAccess), t.begin() + kAccessAt);
  }
}

std::array<uint8_t, 2> MifareClassic::atqa() const {
  const uint8_t low = size_ == Size::k1K ? 0x04 : 0x02;
  return {static_cast<uint8_t>(uid_.size() == 7 ? low | 0x40 : low), 0x00};
}

void MifareClassic::Reset() {
  sector_.reset();
  transfer_.reset();
}

size_t MifareClassic::SectorOf(uint8_t block) const {
  if (block < kSmallSectors4K * kSmallSectorBlocks) return block / kSmallSectorBlocks;
  return kSmallSectors4K + (block - kSmallSectors4K * kSmallSectorBlocks) / kLargeSectorBlocks;
}

size_t MifareClassic::FirstBlock(size_t sector) const {
  if (sector < kSmallSectors4K) return sector * kSmallSectorBlocks;
  return kSmallSectors4K * kSmallSectorBlocks + (sector - kSmallSectors4K) * kLargeSectorBlocks;
}

size_t MifareClassic::TrailerOf(size_t sector) const {
  return FirstBlock(sector) + (sector < kSmallSectors4K ? kSmallSectorBlocks : kLargeSectorBlocks) - 1;
}

size_t MifareClassic::GroupOf(size_t block) const {
  const size_t sector = SectorOf(static_cast<uint8_t>(block));
  const size_t offset = block - FirstBlock(sector);
  if (block == TrailerOf(sector)) return 3;
  return sector < kSmallSectors4K ? offset : offset / 5;
}

uint8_t MifareClassic::ConditionOf(size_t block) const {
  const Block& t = memory_[TrailerOf(SectorOf(static_cast<uint8_t>(block)))];
  const auto c = DecodeAccessBits(t[6], t[7], t[8]);
  return c ? (*c)[GroupOf(block)] : 0x07;  // a broken trailer locks its sector
}

ErrorCode MifareClassic::CheckSession(uint8_t block) const {
  if (block >= memory_.size()) return kBadBlock;
  if (!sector_ || *sector_ != SectorOf(block)) return kNotAuthenticated;
  const size_t trailer = TrailerOf(*sector_);
  if (key_ == KeyType::B && KeyBIsData(ConditionOf(trailer))) return kAccessDenied;
  return kOk;
}

ErrorCode MifareClassic::Authenticate(KeyType type, uint8_t block, const Key& key) {
  if (block >= memory_.size()) return kBadBlock;
  const size_t sector = SectorOf(block);
  const Block& t = memory_[TrailerOf(sector)];
  const auto stored = t.begin() + (type == KeyType::A ? 0 : kKeyBAt);
  Reset();
  if (!std::equal(key.begin(), key.end(), stored)) return kAuthFailed;
  sector_ = sector;
  key_ = type;
  return kOk;
}

ErrorCode MifareClassic::Read(uint8_t block, Block& out) {
  if (const ErrorCode e = CheckSession(block); e != kOk) return e;
  const uint8_t condition = ConditionOf(block);
  if (block != TrailerOf(*sector_)) {
    if (!Allows(DataBlockRights(condition).read, key_)) return kAccessDenied;
    out = memory_[block];
    return kOk;
  }
  // Key A never leaves the card; the rest only as the trailer's conditions allow.
  const TrailerRights rights = TrailerBlockRights(condition);
  const Block& t = memory_[block];
  out.fill(0);
  if (Allows(rights.read_access, key_))
    std::copy(t.begin() + kAccessAt, t.begin() + kKeyBAt, out.begin() + kAccessAt);
  if (Allows(rights.read_key_b, key_)) std::copy(t.begin() + kKeyBAt, t.end(), out.begin() + kKeyBAt);
  return kOk;
}

ErrorCode MifareClassic::Write(uint8_t block, const Block& data) {
  if (const ErrorCode e = CheckSession(block); e != kOk) return e;
  if (block == 0) return kAccessDenied;  // the manufacturer block is read-only
  if (block == TrailerOf(*sector_)) return WriteTrailer(block, data);
  if (!Allows(DataBlockRights(ConditionOf(block)).write, key_)) return kAccessDenied;
  memory_[block] = data;
  return kOk;
}

ErrorCode MifareClassic::WriteTrailer(size_t block, const Block& data) {
  const TrailerRights rights = TrailerBlockRights(ConditionOf(block));
  const bool key_a = Allows(rights.write_key_a, key_), access = Allows(rights.write_access, key_),
             key_b = Allows(rights.write_key_b, key_);
  if (!key_a && !access && !key_b) return kAccessDenied;
  // A real card locks a sector for good on inconsistent access bits; the model refuses them.
  if (access && !DecodeAccessBits(data[6], data[7], data[8])) return kBadAccessBits;
  Block& t = memory_[block];
  if (key_a) std::copy(data.begin(), data.begin() + kAccessAt, t.begin());
  if (access) std::copy(data.begin() + kAccessAt, data.begin() + kKeyBAt, t.begin() + kAccessAt);
  if (key_b) std::copy(data.begin() + kKeyBAt, data.end(), t.begin() + kKeyBAt);
  return kOk;
}

ErrorCode MifareClassic::Value(ValueOp op, uint8_t block, int32_t operand) {
  if (const ErrorCode e = CheckSession(block); e != kOk) return e;
  if (block == 0 || block == TrailerOf(*sector_)) return kNotValueBlock;
  const DataRights rights = DataBlockRights(ConditionOf(block));
  if (!Allows(op == ValueOp::Increment ? rights.increment : rights.decrement, key_)) return kAccessDenied;
  const auto value = BlockValue(memory_[block]);
  if (!value) return kNotValueBlock;
  int64_t result = *value;
  if (op == ValueOp::Increment) result += operand;
  if (op == ValueOp::Decrement) result -= operand;
  if (result < INT32_MIN || result > INT32_MAX) return kValueOverflow;
  transfer_ = ValueBlock(static_cast<int32_t>(result), BlockValueAddr(memory_[block]));
  return kOk;
}

ErrorCode MifareClassic::Transfer(uint8_t block) {
  if (const ErrorCode e = CheckSession(block); e != kOk) return e;
  if (block == 0 || block == TrailerOf(*sector_)) return kNotValueBlock;
  if (!Allows(DataBlockRights(ConditionOf(block)).decrement, key_)) return kAccessDenied;
  if (!transfer_) return kNothingToTransfer;
  memory_[block] = *transfer_;
  return kOk;
}

}  // namespace vorlex::sim::iso14443a
