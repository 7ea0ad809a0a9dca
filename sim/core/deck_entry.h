// The checks every card kind makes on its deck entry.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "core/frame.h"

namespace vorlex::sim {

// Throws std::runtime_error ("unknown <noun> \"name\"") for the first entry of `card` other than
// "kind" that is not one of `known`.
void OnlyKeys(const nlohmann::json& card, std::initializer_list<const char*> known,
              const std::string& noun = "entry");

// The hex string card[key] as bytes; `fallback` when the entry is absent. Throws std::runtime_error
// for an entry that is no hex string.
Bytes HexEntry(const nlohmann::json& card, const char* key, const std::string& fallback);

}  // namespace vorlex::sim
