// Card decks: which reader settings and which cards in the field, as JSON:
//   {"reader": {"address": 0, "scan_time": 10, ...}, "cards": [{"kind": "iso15693", ...}, ...]}
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vorlex::sim {

class Reader;

// A reader with the deck's settings and cards, running every registered family. Throws
// std::runtime_error with a message naming the fault (unknown card kind, bad setting...).
std::shared_ptr<Reader> BuildReader(const nlohmann::json& deck);

// Reader defaults and every registered kind's default cards.
nlohmann::json DefaultDeck();
std::shared_ptr<Reader> DefaultReader();

// Reads a deck file; throws std::runtime_error if it cannot be read or is no JSON.
nlohmann::json LoadDeck(const std::string& path);

}  // namespace vorlex::sim
