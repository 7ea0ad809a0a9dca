/*
 * Vets one card's JSON entry before use, turning an unknown key or a non-string value into an
 * exception that names the key.
 */
#include "core/deck_entry.h"

#include <algorithm>
#include <stdexcept>

#include "core/hex.h"

namespace vorlex::sim {

void OnlyKeys(const nlohmann::json& card, std::initializer_list<const char*> known, const std::string& noun) {
  for (const auto& item : card.items()) {
    const std::string& key = item.key();
    if (key == "kind") continue;
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
      throw std::runtime_error("unknown " + noun + " \"" + key + "\"");
  }
}

Bytes HexEntry(const nlohmann::json& card, const char* key, const std::string& fallback) {
  // Presence is tested first because operator[] on a const json object must not be given a missing
  // key.
  if (!card.contains(key)) return ParseHex(fallback);
  if (!card[key].is_string()) throw std::runtime_error(std::string("\"") + key + "\": expected a hex string");
  return ParseHex(card[key].get<std::string>());
}

}  // namespace vorlex::sim
