#include "iso14443a/family.h"

#include <algorithm>
#include <stdexcept>

#include "core/hex.h"
#include "iso14443a/commands.h"
#include "iso14443a/error_codes.h"
#include "iso14443a/reader_memory.h"

namespace vorlex::sim {
namespace {

using namespace iso14443a;

constexpr uint8_t kCascadeTag = 0x88;
// The SAK of a cascade level that is not the card's last.
constexpr uint8_t kUidNotComplete = 0x04;
constexpr uint8_t kReqa = 0x26, kWupa = 0x52;

size_t Levels(const Bytes& uid) { return uid.size() == 4 ? 1 : uid.size() == 7 ? 2 : 3; }

// The four bytes a card sends at one cascade level: the cascade tag and three UID bytes before
// its last level, its last four UID bytes at the last.
Bytes LevelBytes(const Bytes& uid, size_t level) {
  const auto at = uid.begin() + static_cast<std::ptrdiff_t>(3 * level);
  if (level + 1 < Levels(uid)) return Bytes{kCascadeTag, at[0], at[1], at[2]};
  return Bytes(at, at + 4);
}

std::vector<Answer> One(Answer a) { return {std::move(a)}; }

}  // namespace

void Iso14443AFamily::AddCard(std::shared_ptr<TypeACard> card) {
  const Bytes uid = card->uid();
  if (uid.size() != 4 && uid.size() != 7 && uid.size() != 10)
    throw std::runtime_error("a type A UID has 4, 7 or 10 bytes, not " + std::to_string(uid.size()));
  if (uid.size() == 4 && uid[0] == kCascadeTag)
    throw std::runtime_error("a 4-byte UID cannot start with the cascade tag 88");
  for (const Slot& s : cards_)
    if (s.card->uid() == uid)
      throw std::runtime_error("a card with UID " + ToHex(uid) + " is already in the field");
  cards_.push_back(Slot{std::move(card)});
}

bool Iso14443AFamily::RemoveCard(const Bytes& uid) {
  return std::erase_if(cards_, [&](const Slot& s) { return s.card->uid() == uid; }) > 0;
}

TypeACard* Iso14443AFamily::selected() const {
  for (const Slot& s : cards_)
    if (s.state == CardState::Active) return s.card.get();
  return nullptr;
}

Iso14443AFamily::Slot* Iso14443AFamily::SelectedSlot() {
  for (Slot& s : cards_)
    if (s.state == CardState::Active) return &s;
  return nullptr;
}

void Iso14443AFamily::FieldReset() {
  for (Slot& s : cards_) {
    s.state = CardState::Idle;
    s.woken_from_halt = false;
    s.card->Reset();
  }
}

void Iso14443AFamily::DropOut(Slot& slot) {
  slot.state = slot.woken_from_halt ? CardState::Halt : CardState::Idle;
  slot.card->Reset();
}

std::vector<Answer> Iso14443AFamily::Handle(const Request& req, ReaderState& reader) {
  if (req.state != kIso14443AState) return One(BadParameter());
  const size_t n = req.data.size();
  switch (req.command) {
    case kRequest:
      return One(n == 1 ? Wake(req.data[0]) : BadParameter());
    case kAnticollLevel1:
    case kAnticollLevel2:
    case kAnticollLevel3:
      return One(n == 1 ? Anticollision(CascadeLevel(req.command)) : BadParameter());
    case kAnticoll2:
      return One(n == 2 ? Anticollision(0) : BadParameter());
    case kSelectLevel1:
    case kSelectLevel2:
    case kSelectLevel3:
      return One(n == 4 ? SelectLevel(CascadeLevel(req.command), req.data) : BadParameter());
    case kUltralightAnticoll:
      return One(n == 2 ? UltralightAnticollision() : BadParameter());
    case kHalt:
      return One(n == 0 ? Halt() : BadParameter());
    case kTransparent:
      return One(Transparent(req));
    case kLoadKey:
    case kReadE2:
    case kWriteE2:
      return One(ReaderMemory(req, reader));
    default:
      if (IsMifareCommand(req.command)) return One(Mifare(req, reader));
      return One(Answer{status::kUnknownCommand, {}});
  }
}

Answer Iso14443AFamily::Wake(uint8_t mode) {
  if (mode != kReqa && mode != kWupa) return BadParameter();
  uint8_t atqa[2] = {0, 0};
  bool any = false;
  for (Slot& s : cards_) {
    const bool halted = s.state == CardState::Halt;
    if (halted && mode != kWupa) continue;
    // A card that answers starts its activation over: an earlier selection is gone.
    if (s.state == CardState::Active || s.state == CardState::Ready) s.card->Reset();
    // One woken from halt (and still in that activation) returns to halt when it drops out.
    s.woken_from_halt = halted || (s.state != CardState::Idle && s.woken_from_halt);
    s.state = CardState::Ready;
    s.level = 0;
    // Answers from several cards overlay on the air: the reader sees their bits ORed.
    const auto a = s.card->atqa();
    atqa[0] |= a[0];
    atqa[1] |= a[1];
    any = true;
  }
  if (!any) return CardError(kNoAnswer);
  return Done({atqa[0], atqa[1]});
}

Answer Iso14443AFamily::Anticollision(size_t level) {
  const Bytes* lowest = nullptr;
  Bytes best;
  for (const Slot& s : cards_) {
    if (s.state != CardState::Ready || s.level != level) continue;
    Bytes bytes = LevelBytes(s.card->uid(), level);
    if (lowest == nullptr || bytes < best) {
      best = std::move(bytes);
      lowest = &best;
    }
  }
  if (lowest == nullptr) return CardError(kNoAnswer);
  return Done(best);
}

Answer Iso14443AFamily::SelectLevel(size_t level, const Bytes& uid_bytes) {
  uint8_t sak = 0;
  bool any = false;
  for (Slot& s : cards_) {
    if (s.state != CardState::Ready || s.level != level) continue;
    const Bytes uid = s.card->uid();
    if (LevelBytes(uid, level) != uid_bytes) {
      DropOut(s);
      continue;
    }
    any = true;
    if (level + 1 < Levels(uid)) {
      s.level = level + 1;
      sak = kUidNotComplete;
    } else {
      s.state = CardState::Active;
      sak = s.card->sak();
    }
  }
  if (!any) return CardError(kNoAnswer);
  return Done({sak});
}

Answer Iso14443AFamily::UltralightAnticollision() {
  Slot* winner = nullptr;
  for (Slot& s : cards_) {
    if (s.state != CardState::Ready || s.level != 0 || s.card->uid().size() != 7) continue;
    if (winner == nullptr || s.card->uid() < winner->card->uid()) winner = &s;
  }
  if (winner == nullptr) return CardError(kNoAnswer);
  for (Slot& s : cards_)
    if (&s != winner && s.state == CardState::Ready) DropOut(s);
  winner->state = CardState::Active;
  return Done(winner->card->uid());
}

Answer Iso14443AFamily::Halt() {
  Slot* slot = SelectedSlot();
  if (slot == nullptr) return CardError(kNotSelected);
  slot->state = CardState::Halt;
  slot->woken_from_halt = false;
  slot->card->Reset();
  return Done();
}

Answer Iso14443AFamily::Transparent(const Request& req) {
  // Option1, Option2, DataLen, expected answer length, then the block for the card.
  const Bytes& d = req.data;
  if (d.size() < 4 || d[2] != d.size() - 4) return BadParameter();
  Slot* slot = SelectedSlot();
  if (slot == nullptr) return CardError(kNotSelected);
  const std::optional<Bytes> answer = slot->card->Transceive(Bytes(d.begin() + 4, d.end()), d[0], d[1]);
  if (!answer) return CardError(kNoAnswer);
  // A block the reader's answer cannot carry whole is never passed on cut short, as if it were all.
  if (answer->size() > kMaxAnswerPayload) return CardError(kAnswerTooLong);
  return Done(*answer);
}

Answer Iso14443AFamily::Mifare(const Request& req, const ReaderState& reader) {
  Slot* slot = SelectedSlot();
  if (slot == nullptr) return CardError(kNotSelected);
  auto* card = dynamic_cast<MifareCard*>(slot->card.get());
  if (card == nullptr) return CardError(kNotSupported);
  const Answer answer = RunMifareCommand(req, reader, *card);
  // A failed authentication ends the card's selection.
  if (answer.status == kCardError && answer.payload == Bytes{kAuthFailed}) DropOut(*slot);
  return answer;
}

Iso14443AFamily& Iso14443A(Reader& reader) {
  if (auto* f = reader.family_as<Iso14443AFamily>(Mode::Iso14443A)) return *f;
  reader.AddFamily(std::make_unique<Iso14443AFamily>());
  return *reader.family_as<Iso14443AFamily>(Mode::Iso14443A);
}

}  // namespace vorlex::sim
