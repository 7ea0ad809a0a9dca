#include "field_control.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/hex.h"
#include "core/reader.h"
#include "core/registry.h"
#include "iso14443a/family.h"
#include "iso14443b/family.h"
#include "iso15693/icode_uid_family.h"
#include "iso15693/iso15693_family.h"
#include "iso15693/iso18000_family.h"

namespace vorlex::sim {
namespace {

void Add(Reader& reader, const nlohmann::json& card) {
  if (!card.is_object() || !card.contains("kind") || !card["kind"].is_string())
    throw std::runtime_error("add needs a deck entry with a \"kind\"");
  const std::string kind = card["kind"].get<std::string>();
  for (const CardKind& k : CardKinds())
    if (k.kind == kind) return k.add_card(reader, card);
  throw std::runtime_error("unknown card kind \"" + kind + "\"");
}

template <class Container, class Key>
bool EraseBy(Container& cards, Key key, const Bytes& uid) {
  return std::erase_if(cards, [&](const auto& c) {
           const auto k = key(c);
           return Bytes(k.begin(), k.end()) == uid;
         }) > 0;
}

bool Remove(Reader& reader, const Bytes& uid) {
  bool removed = false;
  if (auto* f = reader.family_as<Iso15693Family>(Mode::Iso15693))
    removed |= EraseBy(
        f->tags(), [](const Iso15693Tag& t) { return t.uid; }, uid);
  if (auto* f = reader.family_as<Iso14443AFamily>(Mode::Iso14443A)) removed |= f->RemoveCard(uid);
  if (auto* f = reader.family_as<Iso14443BFamily>(Mode::Iso14443B)) {
    removed |= EraseBy(
        f->type_b_cards(), [](const TypeBCard& c) { return c.config().pupi; }, uid);
    removed |= EraseBy(
        f->sri_cards(), [](const SriCard& c) { return c.uid(); }, uid);
  }
  if (auto* f = reader.family_as<IcodeUidFamily>(Mode::IcodeUid))
    removed |= EraseBy(
        f->tags(),
        [](const IcodeUidTag& t) {
          return Bytes(t.record.begin(), t.record.begin() + IcodeUidTag::kUidSize);
        },
        uid);
  if (auto* f = reader.family_as<Iso18000Family>(Mode::Iso18000_3M3))
    removed |= EraseBy(
        f->tags(), [](const Iso18000Tag& t) { return t.epc; }, uid);
  return removed;
}

}  // namespace

std::string RunControlLine(Reader& reader, const std::string& line) {
  const size_t space = line.find(' ');
  const std::string verb = line.substr(0, space),
                    rest = space == std::string::npos ? "" : line.substr(space + 1);
  try {
    std::lock_guard lock(reader.mutex());
    if (verb == "add") {
      Add(reader, nlohmann::json::parse(rest));
      return "ok added";
    }
    if (verb == "vanish" || verb == "back") {
      if (!rest.empty()) return "error: " + verb + " takes no argument";
      reader.state().vanished = verb == "vanish";
      return verb == "vanish" ? "ok vanished" : "ok back";
    }
    if (verb == "remove") {
      const Bytes uid = ParseHex(rest);
      if (!Remove(reader, uid)) return "error: no card with UID " + ToHex(uid) + " in the field";
      return "ok removed " + ToHex(uid);
    }
    return "error: unknown control command \"" + verb + "\" (add, remove, vanish, back)";
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace vorlex::sim
