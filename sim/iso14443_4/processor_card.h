// A processor card with a small file system behind the ISO14443-4 protocol. It answers APDUs with
// status words:
//   SELECT (00 A4 00 00|0C, Lc 2, FID)   MF 3F00 and its elementary files
//   GET CHALLENGE (00 84 00 00, Le 4|8)  random bytes
//   READ BINARY (00 B0 offset, Le)       from the current EF (Le 0: to its end)
//   UPDATE BINARY (00 D6 offset, Lc data)
//   VERIFY (00 20 00 01, Lc PIN | none)  the card's one PIN, three tries
// Files: EF 0001 (64 bytes, read always, update after VERIFY), EF 0002 (16 bytes, read after
// VERIFY, never updated).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "iso14443_4/protocol_card.h"

namespace vorlex::sim::iso14443_4 {

class ProcessorCard : public ProtocolCard {
 public:
  enum class Access : uint8_t { kAlways, kPin, kNever };
  struct ElementaryFile {
    Bytes data;
    Access read = Access::kAlways;
    Access update = Access::kPin;
  };

  ProcessorCard(Bytes uid, Bytes pin);

  Bytes uid() const override { return uid_; }
  std::array<uint8_t, 2> atqa() const override { return {0x04, 0x00}; }
  uint8_t sak() const override { return 0x20; }  // ISO14443-4 compliant

  // The file with this FID, or nullptr.
  ElementaryFile* file(uint16_t fid);
  int pin_tries_left() const { return pin_tries_left_; }

  // The answers to UPDATE BINARY come after this many waiting-time requests (writing is slow).
  void set_update_waiting_time(int count) { update_waiting_time_ = count; }

 protected:
  Bytes Ats() const override;
  Bytes Process(const Bytes& apdu) override;
  int WaitingTimeFor(const Bytes& apdu) override;
  void Deactivated() override;

 private:
  Bytes Select(const Bytes& apdu);
  Bytes GetChallenge(const Bytes& apdu);
  Bytes ReadBinary(const Bytes& apdu);
  Bytes UpdateBinary(const Bytes& apdu);
  Bytes Verify(const Bytes& apdu);
  bool Allowed(Access access) const;

  Bytes uid_;
  Bytes pin_;
  std::map<uint16_t, ElementaryFile> files_;
  int pin_tries_left_ = 3;
  int update_waiting_time_ = 0;
  // Session state, lost when the protocol stops.
  std::optional<uint16_t> current_;
  bool pin_verified_ = false;
};

}  // namespace vorlex::sim::iso14443_4
