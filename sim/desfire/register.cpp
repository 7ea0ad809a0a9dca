// The DESFire card in decks:
//   {"kind": "desfire", "uid": "hex, 7 bytes", "picc_key": "hex, 16 bytes", "picc_key_settings": 15,
//    "format_waiting_time": 1,
//    "applications": [{"aid": "hex, 3 bytes", "key_settings": 15, "keys": ["hex, 16 bytes", ...]}]}
// A single-DES key is given with equal halves. "format_waiting_time" is the number of waiting-time
// requests before the answer to FormatPICC.
#include <memory>
#include <stdexcept>
#include <string>

#include "core/hex.h"
#include "core/registry.h"
#include "desfire/desfire_card.h"
#include "families.h"
#include "iso14443a/family.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;
using namespace desfire;

// The default card's PICC master key, a two-key Triple DES key (see sim/README.md).
constexpr const char* kDefaultPiccKey = "A3 5C 19 E7 4B 82 D6 0F 6E 21 F4 9A C7 38 5D B0";
constexpr const char* kDefaultUid = "04 5D 21 8A 3C 29 80";

Bytes Hex(const json& value, const std::string& name, size_t size) {
  const Bytes bytes = value.is_string() ? ParseHex(value.get<std::string>()) : Bytes{};
  if (bytes.size() != size)
    throw std::runtime_error("\"" + name + "\": expected " + std::to_string(size) + " hex bytes");
  return bytes;
}

Key KeyOf(const json& value, const std::string& name) {
  const Bytes bytes = Hex(value, name, 16);
  Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

int Integer(const json& value, const std::string& name, int max) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > max)
    throw std::runtime_error("\"" + name + "\": expected an integer 0-" + std::to_string(max));
  return value.get<int>();
}

void AddDesfire(Reader& reader, const json& card) {
  for (const auto& [key, value] : card.items())
    if (key != "kind" && key != "uid" && key != "picc_key" && key != "picc_key_settings" &&
        key != "format_waiting_time" && key != "applications")
      throw std::runtime_error("unknown entry \"" + key + "\"");
  const Bytes uid = Hex(card.value("uid", json(kDefaultUid)), "uid", 7);
  const Key picc_key = KeyOf(card.value("picc_key", json(std::string(32, '0'))), "picc_key");
  const int settings = card.contains("picc_key_settings")
                           ? Integer(card["picc_key_settings"], "picc_key_settings", 255)
                           : 0x0F;
  auto model = std::make_shared<DesfireCard>(uid, picc_key, static_cast<uint8_t>(settings));
  if (card.contains("format_waiting_time"))
    model->set_format_waiting_time(Integer(card["format_waiting_time"], "format_waiting_time", 100));
  if (card.contains("applications")) {
    const json& apps = card["applications"];
    if (!apps.is_array() || apps.size() > 28)
      throw std::runtime_error("\"applications\": expected at most 28");
    for (const json& a : apps) {
      if (!a.is_object() || !a.contains("aid") || !a.contains("keys") || !a["keys"].is_array() ||
          a["keys"].empty() || a["keys"].size() > 14)
        throw std::runtime_error("\"applications\": each needs an \"aid\" and 1 to 14 \"keys\"");
      Application app;
      const Bytes aid = Hex(a["aid"], "aid", 3);
      app.aid = {aid[0], aid[1], aid[2]};
      if (app.aid == Aid{} || model->applications().count(app.aid))
        throw std::runtime_error("\"aid\": 00 00 00 or given twice");
      app.key_settings = static_cast<uint8_t>(
          a.contains("key_settings") ? Integer(a["key_settings"], "key_settings", 255) : 0x0F);
      for (const json& k : a["keys"]) app.keys.push_back(KeyOf(k, "keys"));
      model->applications()[app.aid] = std::move(app);
    }
  }
  Iso14443A(reader).AddCard(model);
}

}  // namespace

void RegisterDesfire() {
  RegisterCardKind("desfire", AddDesfire,
                   json::array({json{{"kind", "desfire"},
                                     {"uid", kDefaultUid},
                                     {"picc_key", kDefaultPiccKey},
                                     {"format_waiting_time", 1}}}));
}

}  // namespace vorlex::sim
