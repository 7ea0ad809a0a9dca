#include "core/deck.h"

#include <fstream>
#include <stdexcept>

#include "core/hex.h"
#include "core/reader.h"
#include "core/registry.h"
#include "families.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;

uint8_t ByteSetting(const json& value, const std::string& name, int max = 0xFF) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > max)
    throw std::runtime_error("reader setting \"" + name + "\": expected an integer 0-" + std::to_string(max));
  return static_cast<uint8_t>(value.get<int>());
}

uint16_t WordSetting(const json& value, const std::string& name) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 0xFFFF)
    throw std::runtime_error("reader setting \"" + name + "\": expected an integer 0-65535");
  return static_cast<uint16_t>(value.get<int>());
}

template <size_t N>
void ByteArraySetting(const json& value, const std::string& name, std::array<uint8_t, N>& out) {
  if (!value.is_array() || value.size() != N)
    throw std::runtime_error("reader setting \"" + name + "\": expected " + std::to_string(N) + " integers");
  for (size_t i = 0; i < N; ++i) out[i] = ByteSetting(value[i], name);
}

Bytes HexSetting(const json& value, const std::string& name) {
  if (!value.is_string()) throw std::runtime_error("reader setting \"" + name + "\": expected a hex string");
  try {
    return ParseHex(value.get<std::string>());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("reader setting \"" + name + "\": " + e.what());
  }
}

void ApplyReaderSettings(const json& settings, ReaderState& s) {
  if (!settings.is_object()) throw std::runtime_error("deck \"reader\": expected an object");
  for (const auto& [key, value] : settings.items()) {
    if (key == "address") {
      s.address = ByteSetting(value, key, 0xFE);  // 0xFF is the broadcast address
    } else if (key == "scan_time") {
      s.scan_time = ByteSetting(value, key);
    } else if (key == "rf_on") {
      if (!value.is_boolean()) throw std::runtime_error("reader setting \"rf_on\": expected true or false");
      s.rf_on = value.get<bool>();
    } else if (key == "mode") {
      const auto mode = value.is_string() ? ModeFromName(value.get<std::string>()) : std::nullopt;
      if (!mode)
        throw std::runtime_error(
            "reader setting \"mode\": expected one of standby, iso14443a, iso15693, iso14443b, icode_uid, "
            "iso18000_3m3");
      s.mode = *mode;
    } else if (key == "led") {
      ByteArraySetting(value, key, s.led);
    } else if (key == "beep") {
      ByteArraySetting(value, key, s.beep);
    } else if (key == "info_word1") {
      s.info_word1 = WordSetting(value, key);
    } else if (key == "info_extra") {
      ByteArraySetting(value, key, s.info_extra);
    } else if (key == "info_byte") {
      s.info_byte = ByteSetting(value, key);
    } else if (key == "info_word2") {
      s.info_word2 = WordSetting(value, key);
    } else if (key == "key_store") {
      // An array of keys, slot 0 first; slots not named keep their default.
      if (!value.is_array() || value.size() > ReaderState::kKeySlots)
        throw std::runtime_error("reader setting \"key_store\": expected at most 32 hex keys");
      for (size_t slot = 0; slot < value.size(); ++slot) {
        const Bytes bytes = HexSetting(value[slot], key);
        if (bytes.size() != ReaderState::kKeySize)
          throw std::runtime_error("reader setting \"key_store\": slot " + std::to_string(slot) +
                                   " needs 6 bytes");
        std::copy(bytes.begin(), bytes.end(), s.key_store[slot].begin());
      }
    } else if (key == "e2") {
      // E2 contents from address 0; the rest stays zero.
      const Bytes bytes = HexSetting(value, key);
      if (bytes.size() > ReaderState::kE2Size)
        throw std::runtime_error("reader setting \"e2\": at most 256 bytes");
      std::copy(bytes.begin(), bytes.end(), s.e2.begin());
    } else {
      throw std::runtime_error("deck \"reader\": unknown setting \"" + key + "\"");
    }
  }
}

json ReaderDefaults() {
  const ReaderState s;
  return json{{"address", s.address},
              {"scan_time", s.scan_time},
              {"rf_on", s.rf_on},
              {"mode", std::string(ModeName(s.mode))}};
}

}  // namespace

std::shared_ptr<Reader> BuildReader(const json& deck) {
  RegisterFamilies();
  auto reader = std::make_shared<Reader>();
  try {
    if (!deck.is_object()) throw std::runtime_error("deck: expected a JSON object");
    for (const auto& [key, value] : deck.items())
      if (key != "reader" && key != "cards") throw std::runtime_error("deck: unknown entry \"" + key + "\"");
    for (auto& [mode, make] : Families()) reader->AddFamily(make());
    if (deck.contains("reader")) ApplyReaderSettings(deck["reader"], reader->state());
    if (deck.contains("cards")) {
      const json& cards = deck["cards"];
      if (!cards.is_array()) throw std::runtime_error("deck \"cards\": expected an array");
      const std::vector<CardKind> kinds = CardKinds();
      for (size_t i = 0; i < cards.size(); ++i) {
        const json& card = cards[i];
        const std::string where = "deck card " + std::to_string(i);
        if (!card.is_object() || !card.contains("kind") || !card["kind"].is_string())
          throw std::runtime_error(where + ": needs a \"kind\"");
        const std::string kind = card["kind"].get<std::string>();
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const CardKind& k) { return k.kind == kind; });
        if (it == kinds.end()) {
          std::string known;
          for (const CardKind& k : kinds) known += (known.empty() ? "" : ", ") + k.kind;
          throw std::runtime_error(where + ": unknown card kind \"" + kind +
                                   "\" (known: " + (known.empty() ? "none" : known) + ")");
        }
        try {
          it->add_card(*reader, card);
        } catch (const std::exception& e) {
          throw std::runtime_error(where + " (" + kind + "): " + e.what());
        }
      }
    }
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("deck: ") + e.what());
  }
  return reader;
}

json DefaultDeck() {
  RegisterFamilies();
  json cards = json::array();
  for (const CardKind& k : CardKinds())
    for (const json& card : k.default_cards) cards.push_back(card);
  return json{{"reader", ReaderDefaults()}, {"cards", cards}};
}

std::shared_ptr<Reader> DefaultReader() { return BuildReader(DefaultDeck()); }

json LoadDeck(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("deck " + path + ": cannot be read");
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error("deck " + path + ": " + e.what());
  }
}

}  // namespace vorlex::sim
