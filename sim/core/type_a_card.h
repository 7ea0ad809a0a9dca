// A card in the field of the ISO14443A family. The family runs request, anticollision over the
// cascade levels, select and halt from what every card states here; Mifare cards add their memory
// commands in their own classes, and ISO14443-4 cards (processor cards, DESFire) answer the
// reader's transparent channel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/frame.h"

namespace vorlex::sim {

class TypeACard {
 public:
  virtual ~TypeACard() = default;

  // 4, 7 or 10 bytes: one, two or three cascade levels.
  virtual Bytes uid() const = 0;
  virtual std::array<uint8_t, 2> atqa() const = 0;
  // The SAK of the last cascade level (the family answers 0x04, "UID not complete", before it).
  virtual uint8_t sak() const = 0;

  // One block from the reader's transparent channel (the card's ISO14443-4 frame, without CRC_A);
  // the card's answer, or nullopt when the card stays silent (the family reports a card error).
  // Called only while the card is selected.
  virtual std::optional<Bytes> Transceive(const Bytes& block, uint8_t option1, uint8_t option2) {
    (void)block;
    (void)option1;
    (void)option2;
    return std::nullopt;
  }

  // Power lost (field off, protocol change) or halted: back to its idle state. Memories stay.
  virtual void Reset() {}
};

}  // namespace vorlex::sim
