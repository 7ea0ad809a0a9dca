// A type A card that runs the ISO/IEC 14443-4 transmission protocol once selected: RATS/ATS, PPS,
// I-blocks with block numbers and CID, chaining from the reader, R-blocks, S(DESELECT), and
// S(WTX) waiting-time requests on demand. What the I-blocks carry is the concrete card's
// (processor card APDUs, DESFire native commands).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/type_a_card.h"

namespace vorlex::sim::iso14443_4 {

class ProtocolCard : public TypeACard {
 public:
  std::optional<Bytes> Transceive(const Bytes& block, uint8_t option1, uint8_t option2) final;
  void Reset() override;

  // The answer to the next I-block comes after `count` waiting-time requests, each of which the
  // reader must answer with S(WTX) before the card goes on.
  void RequestWaitingTime(int count) { extra_waiting_time_ += count; }

  // Seen by tests: the CID the RATS gave, whether the protocol runs, how many I-blocks came with
  // the block number the card's own had already (a reader that failed to toggle), and how many
  // blocks the card ignored (wrong CID, out of order, unknown).
  uint8_t cid() const { return cid_; }
  bool active() const { return active_; }
  int repeated_block_numbers() const { return repeated_block_numbers_; }
  int ignored_blocks() const { return ignored_blocks_; }
  int waiting_time_requests() const { return waiting_time_requests_; }
  // The bit-rate byte of the last PPS the card accepted (0: none since the RATS).
  uint8_t pps1() const { return pps1_; }

 protected:
  // The ATS from its length byte on; T0 must say TC is present (CID supported).
  virtual Bytes Ats() const = 0;
  // The card's answer to the information field of an I-block (the whole of a chain).
  virtual Bytes Process(const Bytes& inf) = 0;
  // Waiting-time requests the card makes before answering `inf` on its own (a slow command).
  virtual int WaitingTimeFor(const Bytes& inf) {
    (void)inf;
    return 0;
  }
  // An I-block of `size` bytes (CRC_A counted) the card will not take: the information field it
  // answers instead (with its own block number), or nullopt to take the block.
  virtual std::optional<Bytes> RefuseBlock(size_t size) {
    (void)size;
    return std::nullopt;
  }
  // The protocol stopped (deselect, power lost, halt): the card forgets its session.
  virtual void Deactivated() {}

  // The most the reader takes in one block (FSD from the RATS), CRC_A included.
  size_t frame_size() const { return frame_size_; }

 private:
  std::optional<Bytes> Activate(const Bytes& block);
  std::optional<Bytes> Pps(const Bytes& block);
  std::optional<Bytes> IBlock(const Bytes& block);
  std::optional<Bytes> RBlock(const Bytes& block);
  std::optional<Bytes> SBlock(const Bytes& block);
  // The prologue of a block the card sends: its PCB, and the CID when the reader sent one.
  Bytes Prologue(uint8_t pcb) const;
  std::optional<Bytes> Ignore();
  Bytes Remember(Bytes block);
  Bytes WaitingTimeRequest();
  // Sends `inf` as one I-block, or as the first of a chain when it does not fit the reader's frame.
  Bytes SendAnswer(Bytes inf);
  Bytes NextChunk();

  bool active_ = false;
  bool deselected_ = false;   // after S(DESELECT): silent until power-up or a new activation
  bool pps_allowed_ = false;  // only as the first block after the ATS
  uint8_t cid_ = 0;
  bool with_cid_ = true;  // the last block from the reader carried a CID
  size_t frame_size_ = 16;
  uint8_t pps1_ = 0;
  uint8_t block_number_ = 1;       // the card's own, 1 after the ATS
  Bytes chain_;                    // information fields of a chain from the reader so far
  Bytes last_sent_;                // for an R-block asking again
  Bytes pending_out_;              // the rest of an answer the card sends as a chain
  std::optional<Bytes> deferred_;  // the answer held back behind waiting-time requests
  int waiting_time_left_ = 0;
  int extra_waiting_time_ = 0;
  int repeated_block_numbers_ = 0;
  int ignored_blocks_ = 0;
  int waiting_time_requests_ = 0;
};

}  // namespace vorlex::sim::iso14443_4
