#include "iso14443_4/protocol_card.h"

#include <algorithm>

namespace vorlex::sim::iso14443_4 {
namespace {

constexpr uint8_t kRats = 0xE0;
constexpr uint8_t kPpss = 0xD0;
constexpr uint8_t kCidFollows = 0x08, kNadFollows = 0x04, kChaining = 0x10, kNak = 0x10;
constexpr uint8_t kIBlock = 0x02, kRAck = 0xA2, kDeselect = 0xC2, kWtx = 0xF2;
constexpr uint8_t kWaitingTimeMultiplier = 1;
constexpr size_t kCrcSize = 2;

bool IsIBlock(uint8_t pcb) { return (pcb & 0xE2) == 0x02; }
bool IsRBlock(uint8_t pcb) { return (pcb & 0xE6) == 0xA2; }
bool IsSBlock(uint8_t pcb) { return (pcb & 0xC7) == 0xC2; }

// FSDI -> FSD (frame size for proximity coupling device); values above 8 are read as 256.
size_t FrameSize(uint8_t fsdi) {
  static constexpr size_t kSizes[] = {16, 24, 32, 40, 48, 64, 96, 128, 256};
  return kSizes[std::min<size_t>(fsdi, 8)];
}

}  // namespace

std::optional<Bytes> ProtocolCard::Transceive(const Bytes& block, uint8_t option1, uint8_t option2) {
  (void)option1;
  (void)option2;
  if (block.empty() || deselected_) return Ignore();
  if (!active_) return block.size() == 2 && block[0] == kRats ? Activate(block) : Ignore();
  const uint8_t pcb = block[0];
  if (pps_allowed_ && (pcb & 0xF0) == kPpss) return Pps(block);
  pps_allowed_ = false;
  // Busy behind a waiting-time request: only the reader's S(WTX) answer goes on.
  if (deferred_ && !(IsSBlock(pcb) && (pcb & 0xF7) == kWtx)) return Ignore();
  if (IsIBlock(pcb)) return IBlock(block);
  if (IsRBlock(pcb)) return RBlock(block);
  if (IsSBlock(pcb)) return SBlock(block);
  return Ignore();
}

void ProtocolCard::Reset() {
  active_ = false;
  deselected_ = false;
  pps_allowed_ = false;
  cid_ = 0;
  with_cid_ = true;
  frame_size_ = 16;
  pps1_ = 0;
  block_number_ = 1;
  chain_.clear();
  last_sent_.clear();
  pending_out_.clear();
  deferred_.reset();
  waiting_time_left_ = 0;
  extra_waiting_time_ = 0;
  Deactivated();
}

std::optional<Bytes> ProtocolCard::Activate(const Bytes& block) {
  const uint8_t cid = block[1] & 0x0F;
  if (cid == 0x0F) return Ignore();  // reserved
  active_ = true;
  pps_allowed_ = true;
  cid_ = cid;
  with_cid_ = true;
  frame_size_ = FrameSize(block[1] >> 4);
  pps1_ = 0;
  block_number_ = 1;
  return Remember(Ats());
}

std::optional<Bytes> ProtocolCard::Pps(const Bytes& block) {
  pps_allowed_ = false;
  if ((block[0] & 0x0F) != cid_ || block.size() < 2) return Ignore();
  const uint8_t pps0 = block[1];
  if (pps0 == 0x11 && block.size() == 3 && (block[2] & 0xF0) == 0) {
    pps1_ = block[2];
  } else if (!(pps0 == 0x01 && block.size() == 2)) {
    return Ignore();
  }
  return Remember(Bytes{block[0]});
}

std::optional<Bytes> ProtocolCard::IBlock(const Bytes& block) {
  const uint8_t pcb = block[0];
  size_t header = 1;
  if (pcb & kCidFollows) {
    if (block.size() < 2 || (block[1] & 0x0F) != cid_) return Ignore();
    with_cid_ = true;
    header = 2;
  } else {
    if (cid_ != 0) return Ignore();
    with_cid_ = false;
  }
  if (pcb & kNadFollows) ++header;
  if (block.size() < header) return Ignore();
  // Whatever number the reader sent, the card toggles its own and answers with it; a reader that
  // did not toggle sees a block number it did not expect.
  if ((pcb & 1) == block_number_) ++repeated_block_numbers_;
  block_number_ ^= 1;
  pending_out_.clear();
  if (std::optional<Bytes> refusal = RefuseBlock(block.size() + kCrcSize)) {
    chain_.clear();
    return SendAnswer(std::move(*refusal));
  }
  chain_.insert(chain_.end(), block.begin() + static_cast<std::ptrdiff_t>(header), block.end());
  if (pcb & kChaining) return Remember(Prologue(kRAck | block_number_));

  Bytes inf = std::move(chain_);
  chain_.clear();
  const int waiting = extra_waiting_time_ + WaitingTimeFor(inf);
  extra_waiting_time_ = 0;
  Bytes answer = Process(inf);
  if (waiting > 0) {
    deferred_ = std::move(answer);
    waiting_time_left_ = waiting;
    return Remember(WaitingTimeRequest());
  }
  return SendAnswer(std::move(answer));
}

std::optional<Bytes> ProtocolCard::RBlock(const Bytes& block) {
  const uint8_t pcb = block[0];
  if (pcb & kCidFollows) {
    if (block.size() < 2 || (block[1] & 0x0F) != cid_) return Ignore();
  } else if (cid_ != 0) {
    return Ignore();
  }
  if ((pcb & 1) == block_number_) {
    if (last_sent_.empty()) return Ignore();
    return last_sent_;  // the reader lost the last block: again
  }
  if (pcb & kNak) return Remember(Prologue(kRAck | block_number_));
  // R(ACK) for the card's chained answer: the next piece.
  if (pending_out_.empty()) return Ignore();
  block_number_ ^= 1;
  return Remember(NextChunk());
}

std::optional<Bytes> ProtocolCard::SBlock(const Bytes& block) {
  const uint8_t pcb = block[0];
  size_t header = 1;
  if (pcb & kCidFollows) {
    if (block.size() < 2 || (block[1] & 0x0F) != cid_) return Ignore();
    header = 2;
  } else if (cid_ != 0) {
    return Ignore();
  }
  if ((pcb & 0xF7) == kDeselect) {
    Bytes answer = Prologue(kDeselect);
    active_ = false;
    deselected_ = true;
    Deactivated();
    return answer;
  }
  // The reader's S(WTX) answer carries the multiplier it grants.
  if ((pcb & 0xF7) != kWtx || !deferred_ || block.size() < header + 1) return Ignore();
  if (--waiting_time_left_ > 0) return Remember(WaitingTimeRequest());
  Bytes answer = std::move(*deferred_);
  deferred_.reset();
  return SendAnswer(std::move(answer));
}

Bytes ProtocolCard::Prologue(uint8_t pcb) const {
  if (with_cid_) return Bytes{static_cast<uint8_t>(pcb | kCidFollows), cid_};
  return Bytes{pcb};
}

std::optional<Bytes> ProtocolCard::Ignore() {
  ++ignored_blocks_;
  return std::nullopt;
}

Bytes ProtocolCard::Remember(Bytes block) {
  last_sent_ = block;
  return block;
}

Bytes ProtocolCard::WaitingTimeRequest() {
  ++waiting_time_requests_;
  Bytes block = Prologue(kWtx);
  block.push_back(kWaitingTimeMultiplier);
  return block;
}

Bytes ProtocolCard::SendAnswer(Bytes inf) {
  pending_out_ = std::move(inf);
  return Remember(NextChunk());
}

Bytes ProtocolCard::NextChunk() {
  const size_t room = frame_size_ - (with_cid_ ? 2 : 1) - kCrcSize;
  const bool more = pending_out_.size() > room;
  Bytes block = Prologue(static_cast<uint8_t>(kIBlock | block_number_ | (more ? kChaining : 0)));
  const size_t n = more ? room : pending_out_.size();
  block.insert(block.end(), pending_out_.begin(), pending_out_.begin() + static_cast<std::ptrdiff_t>(n));
  pending_out_.erase(pending_out_.begin(), pending_out_.begin() + static_cast<std::ptrdiff_t>(n));
  return block;
}

}  // namespace vorlex::sim::iso14443_4
