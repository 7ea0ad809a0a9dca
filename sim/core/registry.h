// Card kinds and families that the emulator can build readers from. Families register explicitly
// from RegisterFamilies() (static initialisers would be dropped from a static library).
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/family.h"
#include "core/mode.h"

namespace vorlex::sim {

class Reader;

// add_card puts one card, described by its deck entry, into the reader's field (creating the
// family it belongs to if the reader has none yet); it throws std::runtime_error for an entry it
// cannot use. default_cards: the kind's entries in the built-in default deck (a JSON array).
// Registering a kind again replaces it.
void RegisterCardKind(std::string kind, std::function<void(Reader&, const nlohmann::json&)> add_card,
                      nlohmann::json default_cards);

// A family every reader runs, cards or none, so that its commands find an empty field rather than
// an unknown mode. Registering a mode again replaces it.
void RegisterFamily(Mode mode, std::function<std::unique_ptr<Family>()> make);

struct CardKind {
  std::string kind;
  std::function<void(Reader&, const nlohmann::json&)> add_card;
  nlohmann::json default_cards;
};
// Registered kinds, in order of registration.
std::vector<CardKind> CardKinds();
// Registered families, in order of registration.
std::vector<std::pair<Mode, std::function<std::unique_ptr<Family>()>>> Families();

}  // namespace vorlex::sim
