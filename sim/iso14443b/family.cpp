/*
 * Turns reader requests into calls on the simulated cards and merges what the cards send into one
 * answer. Handle picks TypeB or Sri by the state byte; both check the data length before they
 * touch a card, so a malformed request changes no card state. Type B cards must be asked
 * (AskForAtqb) before Attrib accepts them, and Attrib before Transparent reaches them. SRI cards
 * must be initiated and selected before block commands find them. The cards keep their own
 * protocol state; the family adds the index of the active type B card and the random generator the
 * cards share.
 */
#include "iso14443b/family.h"

#include <algorithm>
#include <stdexcept>

#include "core/hex.h"
#include "iso14443b/error_codes.h"

namespace vorlex::sim {
namespace {

using namespace iso14443b;

constexpr uint8_t kTypeBState = 0x1B, kSriState = 0x11;
constexpr uint8_t kWakeUp = 0x08;              // REQB/WUPB parameter: bit 3 wakes halted cards too
constexpr uint8_t kSlotsExponent = 0x07;       // bits 0-2: 2^N slots
constexpr unsigned kMaxSlotsExponent = 4;      // 16 slots; larger values are treated as 16
constexpr uint8_t kAnticollisionParam = 0x04;  // the anticollision without a parameter: REQB, 16 slots
constexpr size_t kSriSlots = 16;

// What the reader makes of the answers several cards sent at once.
Answer Heard(const std::vector<Answer>& answers, Answer silence, Answer collision) {
  if (answers.empty()) return silence;
  for (const Answer& a : answers)
    if (a.status != answers[0].status || a.payload != answers[0].payload) return collision;
  return answers[0];
}

// Silent cards (nullopt) are dropped first, so they cannot cause a collision with the ones that
// answer.
Answer HeardSri(const std::vector<std::optional<uint8_t>>& chip_ids) {
  std::vector<Answer> answers;
  for (const auto& id : chip_ids)
    if (id) answers.push_back(Done({*id}));
  return Heard(answers, SriError(kSriNoAnswer), SriError(kSriCollision));
}

}  // namespace

void Iso14443BFamily::AddCard(TypeBCard card) {
  // Attrib shifts the MBLI into the high four bits of its answer byte, so a larger value would
  // lose bits there.
  if (card.config().mbli > 0x0F) throw std::runtime_error("an MBLI lies in 0-15");
  const auto& pupi = card.config().pupi;
  // FindByPupi returns the first match, so a second card with the same PUPI could never be
  // attributed or halted.
  for (const TypeBCard& c : type_b_)
    if (c.config().pupi == pupi)
      throw std::runtime_error("a card with PUPI " + ToHex(Bytes(pupi.begin(), pupi.end())) +
                               " is already in the field");
  type_b_.push_back(std::move(card));
}

void Iso14443BFamily::AddCard(SriCard card) { sri_.push_back(std::move(card)); }

void Iso14443BFamily::FieldReset() {
  for (TypeBCard& c : type_b_) c.Reset();
  for (SriCard& c : sri_) c.Reset();
  // The index has to go with the card states: after a reset no card is active until the next
  // Attrib.
  active_.reset();
}

std::vector<Answer> Iso14443BFamily::Handle(const Request& req, ReaderState&) {
  if (req.state == kTypeBState) return {TypeB(req)};
  if (req.state == kSriState) return {Sri(req)};
  return {Answer{status::kUnknownCommand, {}}};
}

Answer Iso14443BFamily::TypeB(const Request& req) {
  const Bytes& d = req.data;
  switch (req.command) {
    case 0x81:  // request, AFI only
      return d.size() == 1 ? AskForAtqb(d[0], 0, false) : BadParameter();
    case 0x82:  // request, AFI and parameter
      return d.size() == 2 ? AskForAtqb(d[0], d[1], false) : BadParameter();
    case 0x83:  // anticollision, AFI only
      // Parameter 0x04 has exponent 4, hence 16 slots, and bit 3 clear, so halted cards stay
      // silent.
      return d.size() == 1 ? AskForAtqb(d[0], kAnticollisionParam, true) : BadParameter();
    case 0x84:  // anticollision, AFI and parameter
      return d.size() == 2 ? AskForAtqb(d[0], d[1], true) : BadParameter();
    case 0x85:
      return d.size() == 9 ? Attrib(d) : BadParameter();
    case 0x86:
      return d.size() == 4 ? Halt(d) : BadParameter();
    case 0x89:
      return Transparent(d);
    default:
      return Answer{status::kUnknownCommand, {}};
  }
}

// Answers is asked of each card before any slot is heard; Atqb, which moves a card to Ready, runs
// only for cards in a slot that is walked. Parameter 0x0A, for example, wakes halted cards and
// opens 1 << 2 = 4 slots. A plain request with more than one slot can therefore report no answer
// although a matching card is present: the card drew a later slot.
Answer Iso14443BFamily::AskForAtqb(uint8_t afi, uint8_t param, bool anticollision) {
  const bool wake = (param & kWakeUp) != 0;
  const unsigned slots = 1u << std::min<unsigned>(param & kSlotsExponent, kMaxSlotsExponent);
  // Every card asked draws its slot; the request listens to the first slot only, the
  // anticollision walks the slots (slot markers) until one card answers alone.
  std::vector<std::vector<size_t>> in_slot(slots);
  for (size_t i = 0; i < type_b_.size(); ++i)
    if (type_b_[i].Answers(afi, wake)) in_slot[random_() % slots].push_back(i);
  bool collided = false;
  for (unsigned s = 0; s < (anticollision ? slots : 1u); ++s) {
    std::vector<Answer> answers;
    for (size_t i : in_slot[s]) answers.push_back(Done(type_b_[i].Atqb()));
    const Answer heard = Heard(answers, TypeBError(kTypeBNoAnswer), TypeBError(kTypeBCollision));
    // The first slot with a clean answer ends the walk, even after earlier collisions. With two
    // cards in slot 3 and one in slot 7, slot 3 is noted as collided and the card in slot 7 is
    // returned. Cards in later slots are not called and keep their state.
    if (heard.status == status::kOk) return heard;
    collided = collided || !answers.empty();
  }
  return TypeBError(collided ? kTypeBCollision : kTypeBNoAnswer);
}

// Compares the first four bytes of data, so the caller must have checked that there are at least
// that many. The pointer goes into type_b_ and is valid only until a card is added.
TypeBCard* Iso14443BFamily::FindByPupi(const Bytes& data) {
  for (TypeBCard& c : type_b_)
    if (std::equal(c.config().pupi.begin(), c.config().pupi.end(), data.begin())) return &c;
  return nullptr;
}

Answer Iso14443BFamily::Attrib(const Bytes& data) {
  TypeBCard* card = FindByPupi(data);
  // Only a card that has sent its ATQB since it was idle or halted is Ready; an idle, halted or
  // already active one stays silent.
  if (card == nullptr || card->state() != TypeBCard::State::Ready) return TypeBError(kTypeBNoAnswer);
  // An index is kept instead of a pointer because adding a card may move the vector's elements.
  active_ = static_cast<size_t>(card - type_b_.data());
  return Done({card->Attrib(data[7])});  // data: PUPI, then ATTRIB parameters 1-4, then Param5
}

Answer Iso14443BFamily::Halt(const Bytes& data) {
  TypeBCard* card = FindByPupi(data);
  if (card == nullptr ||
      (card->state() != TypeBCard::State::Ready && card->state() != TypeBCard::State::Active))
    return TypeBError(kTypeBNoAnswer);
  card->Halt();
  // Halting some other card leaves the transparent channel with the one it already reaches.
  if (active_ && &type_b_[*active_] == card) active_.reset();
  return Done();
}

Answer Iso14443BFamily::Transparent(const Bytes& data) {
  // Option1, Option2, DataLen, RespLen, then DataLen bytes for the card.
  if (data.size() < 4 || data.size() != 4u + data[2]) return BadParameter();
  // The size test above comes first because it reads data[2]; with DataLen 3 the request must have
  // 7 bytes. An index alone is not enough here: the card must also still be in state Active.
  if (!active_ || type_b_[*active_].state() != TypeBCard::State::Active) return TypeBError(kTypeBNoAnswer);
  return Done(type_b_[*active_].Transceive(Bytes(data.begin() + 4, data.end())));
}

Answer Iso14443BFamily::Sri(const Request& req) {
  const Bytes& d = req.data;
  auto expect = [&](size_t n) { return d.size() == n; };
  std::vector<std::optional<uint8_t>> ids;
  // The selected cards are collected before the command runs. Several can be selected at once when
  // they drew the same chip ID.
  std::vector<SriCard*> selected;
  for (SriCard& c : sri_)
    if (c.state() == SriCard::State::Selected) selected.push_back(&c);
  // A command to the selected card(s), heard as one answer or a collision.
  auto to_selected = [&](auto&& command) {
    std::vector<Answer> answers;
    // Each selected card carries out the command before the answers are compared, so a write
    // reported as a collision may still have changed cards.
    for (SriCard* c : selected) answers.push_back(command(*c));
    return Heard(answers, SriError(kSriNoAnswer), SriError(kSriCollision));
  };
  switch (req.command) {
    case 0x01:  // initiate
      if (!expect(0)) return BadParameter();
      for (SriCard& c : sri_) ids.push_back(c.Initiate(random_));
      return HeardSri(ids);
    case 0x02:  // select
      if (!expect(1)) return BadParameter();
      // Each card sees the select, not just the matching one, because a selected card with another
      // chip ID has to drop to Deselected.
      for (SriCard& c : sri_) ids.push_back(c.Select(d[0]));
      return HeardSri(ids);
    case 0x03:  // completion
      if (!expect(0)) return BadParameter();
      return to_selected([](SriCard& c) {
        c.Complete();
        return Done();
      });
    case 0x04:  // read block
      if (!expect(1)) return BadParameter();
      return to_selected([&](SriCard& c) { return c.Read(d[0]); });
    case 0x05:  // write block
      if (!expect(5)) return BadParameter();
      // Data is the block number followed by the four bytes to store.
      return to_selected([&](SriCard& c) { return c.Write(d[0], {d[1], d[2], d[3], d[4]}); });
    case 0x08:  // get UID
      if (!expect(0)) return BadParameter();
      return to_selected([](SriCard& c) { return c.GetUid(); });
    case 0x09:  // reset to inventory
      if (!expect(0)) return BadParameter();
      return to_selected([](SriCard& c) {
        c.ResetToInventory();
        return Done();
      });
    case 0x0A:  // 16-slot call
      if (!expect(0)) return BadParameter();
      // Cards in Inventory draw new chip IDs here, but only those whose low four bits are 0 are
      // heard; the others wait for their slot marker.
      for (SriCard& c : sri_) ids.push_back(c.PCall16(random_));
      return HeardSri(ids);
    case 0x0B:  // slot marker
      if (!expect(1) || d[0] >= kSriSlots) return BadParameter();
      for (SriCard& c : sri_) ids.push_back(c.SlotMarker(d[0]));
      return HeardSri(ids);
    default:
      return Answer{status::kUnknownCommand, {}};
  }
}

Iso14443BFamily& Iso14443B(Reader& reader) {
  if (auto* f = reader.family_as<Iso14443BFamily>(Mode::Iso14443B)) return *f;
  reader.AddFamily(std::make_unique<Iso14443BFamily>());
  // Ownership has passed to the reader, so the family is looked up again to get a reference to it.
  return *reader.family_as<Iso14443BFamily>(Mode::Iso14443B);
}

}  // namespace vorlex::sim
