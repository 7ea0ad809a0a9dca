// The reader's ISO14443B mode. Two kinds of card answer in it, told apart by the state byte of
// each request: 0x1B drives ISO14443B cards (REQB/WUPB, the slotted anticollision, ATTRIB, HLTB,
// the transparent channel), 0x11 drives SRI512/SRI4K cards (initiate, the 16-slot call and slot
// markers, select by chip ID, blocks, UID, completion, reset to inventory).
//
// Several cards answering at once: the reader hears one answer when all of them sent the same
// bytes (two SRI cards that drew the same chip ID look like one), a collision otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "core/family.h"
#include "core/reader.h"
#include "iso14443b/sri_card.h"
#include "iso14443b/type_b_card.h"

namespace vorlex::sim {

class Iso14443BFamily : public Family {
 public:
  Iso14443BFamily() : random_(std::random_device{}()) {}

  Mode mode() const override { return Mode::Iso14443B; }
  std::vector<Answer> Handle(const Request& req, ReaderState& reader) override;
  void FieldReset() override;

  // Puts a card into the field, powered and idle. Throws std::runtime_error for a PUPI already in
  // the field or an MBLI above 15.
  void AddCard(TypeBCard card);
  void AddCard(SriCard card);

  // The cards, in the order they were added. Under Reader::mutex() while a server runs.
  std::vector<TypeBCard>& type_b_cards() { return type_b_; }
  std::vector<SriCard>& sri_cards() { return sri_; }

  // Makes the chip IDs and slots the cards draw repeatable.
  void Seed(uint32_t seed) { random_.seed(seed); }

 private:
  Answer TypeB(const Request& req);
  Answer Sri(const Request& req);
  Answer AskForAtqb(uint8_t afi, uint8_t param, bool anticollision);
  Answer Attrib(const Bytes& data);
  Answer Halt(const Bytes& data);
  Answer Transparent(const Bytes& data);
  TypeBCard* FindByPupi(const Bytes& data);

  std::vector<TypeBCard> type_b_;
  std::vector<SriCard> sri_;
  std::optional<size_t> active_;  // the type B card the transparent channel reaches: the last one attributed
  std::mt19937 random_;           // the cards' random slots and chip IDs
};

// The reader's ISO14443B family, added to it first if it has none. Not thread-safe against a
// running server: hold Reader::mutex() then.
Iso14443BFamily& Iso14443B(Reader& reader);

}  // namespace vorlex::sim
