// The reader's ISO14443A protocol: activation of the type A cards in the field (request,
// anticollision and select over three cascade levels, halt), the transparent channel to the
// selected card, the Mifare memory commands, and the reader's key store and E2 memory.
//
// Several cards in the field are resolved deterministically: a request wakes every card that
// answers it (a halted card answers only WUPA); each anticollision yields the card whose bytes of
// that cascade level are lowest; the select makes it go on (or become selected at its last level)
// and sends the others back to idle. So one card is activated per request; halt it and request
// again to reach the next.
#pragma once

#include <memory>
#include <vector>

#include "core/family.h"
#include "core/reader.h"
#include "core/type_a_card.h"

namespace vorlex::sim {

class Iso14443AFamily : public Family {
 public:
  Mode mode() const override { return Mode::Iso14443A; }
  std::vector<Answer> Handle(const Request& req, ReaderState& reader) override;
  void FieldReset() override;

  // Puts a card into the field, idle. Throws std::runtime_error for a UID of a length other than
  // 4, 7 or 10, a 4-byte UID starting with the cascade tag 0x88, or a UID already in the field.
  void AddCard(std::shared_ptr<TypeACard> card);
  // Takes the card with that UID out of the field; false when there is none.
  bool RemoveCard(const Bytes& uid);

  // The card selected now, or nullptr. Under Reader::mutex() while a server runs.
  TypeACard* selected() const;

 private:
  enum class CardState { Idle, Ready, Active, Halt };
  struct Slot {
    std::shared_ptr<TypeACard> card;
    CardState state = CardState::Idle;
    bool woken_from_halt = false;  // back to Halt, not Idle, when it drops out
    size_t level = 0;              // the cascade level it is at while Ready
  };

  Answer Wake(uint8_t mode);
  Answer Anticollision(size_t level);
  Answer SelectLevel(size_t level, const Bytes& uid_bytes);
  Answer UltralightAnticollision();
  Answer Halt();
  Answer Transparent(const Request& req);
  Answer Mifare(const Request& req, const ReaderState& reader);
  Slot* SelectedSlot();
  void DropOut(Slot& slot);

  std::vector<Slot> cards_;
};

// The reader's ISO14443A family, added to it first if it has none; card kinds put their cards in
// with Iso14443A(reader).AddCard(card). Not thread-safe against a running server: hold
// Reader::mutex() then.
Iso14443AFamily& Iso14443A(Reader& reader);

}  // namespace vorlex::sim
