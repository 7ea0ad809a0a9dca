// An ISO15693 tag: its identity, its block memory with lock bits, and its power state. It speaks
// the ISO15693 air protocol; the reader translates its own commands into that.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/frame.h"

namespace vorlex::sim {

// An ISO15693 request as it goes over the air: [flags, command, UID when addressed, parameters].
struct AirRequest {
  static constexpr uint8_t kInventoryFlag = 0x04;
  static constexpr uint8_t kSelectFlag = 0x10;   // only the selected tag answers
  static constexpr uint8_t kAddressFlag = 0x20;  // only the tag with this UID answers
  static constexpr uint8_t kOptionFlag = 0x40;   // reads: block security status with each block

  uint8_t flags = 0;
  uint8_t command = 0;
  Bytes uid;  // 8 bytes when kAddressFlag is set
  Bytes params;

  // [flags, command, UID?, params]: nullopt for a frame too short for its flags, or an inventory.
  static std::optional<AirRequest> Parse(const Bytes& frame);
};

class Iso15693Tag {
 public:
  enum class Power { Ready, Selected, Quiet };

  static constexpr uint8_t kLockBit = 0x01;  // in a block's security status

  Bytes uid;  // 8 bytes, in the order the reader sends them (least significant first, E0 last)
  uint8_t dsfid = 0, afi = 0, ic_reference = 0;
  bool dsfid_locked = false, afi_locked = false;
  // Which optional fields the system information carries: bit 0 DSFID, 1 AFI, 2 memory size, 3 IC reference.
  uint8_t info_flags = 0x0F;
  int block_size = 4;  // 4 or 8
  Bytes memory;        // the blocks back to back: block_count() x block_size bytes
  Bytes security;      // one security status byte per block; kLockBit = locked for good
  Power power = Power::Ready;

  int block_count() const { return block_size > 0 ? static_cast<int>(memory.size()) / block_size : 0; }

  // Whether the tag answers an inventory at all (quiet tags do not), and for this AFI (0 = any).
  bool AnswersInventory(bool with_afi, uint8_t request_afi) const;

  // The tag hears a request on the air: the answer [0x00, data...] or [0x01, error code], or
  // nothing (not meant for it, or a command that has no answer, like stay quiet).
  std::optional<Bytes> Receive(const AirRequest& req);

  // The field went off: power and selection are lost, memory stays.
  void FieldReset() { power = Power::Ready; }

 private:
  bool Hears(const AirRequest& req) const;
  Bytes Execute(const AirRequest& req);
  Bytes ReadBlocks(int first, int count, bool with_security) const;
};

// Every tag in the field hears the request; the emulator models no collisions, so the first
// answer (in field order) is the one the reader gets.
std::optional<Bytes> AirExchange(std::vector<Iso15693Tag>& tags, const AirRequest& req);

}  // namespace vorlex::sim
