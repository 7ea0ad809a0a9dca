// The DESFire card in decks (sim/README.md lists every entry):
//   {"kind": "desfire", "uid": "hex, 7 bytes", "picc_key": "hex, 16 bytes", "picc_key_settings": 15,
//    "format_waiting_time": 1, "ev1": false, "ev3": false, "ev1_authentication": true, "fsci": 5,
//    "picc_key_type": "2k3des",
//    "applications": [{"aid": "hex, 3 bytes", "key_settings": 15, "key_type": "2k3des",
//                      "keys": ["hex", {"key": "hex", "version": 1}, ...], "iso_fid": "hex, 2 bytes",
//                      "df_name": "hex, 1-16 bytes", "files": [{"no": 1, "type": "std", ...}]}]}
// A single-DES key is given with equal halves. "format_waiting_time" is the number of waiting-time
// requests before the answer to FormatPICC. Key types other than "2k3des", ISO file IDs and DF
// names need "ev1": true. "ev3": true is an EV1 card that also speaks EV2 authentication and secure
// messaging; "ev1_authentication": false makes such a card refuse the 0x0A, 0x1A and 0xAA
// authentications.
#include <memory>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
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
  Bytes bytes = value.is_string() ? ParseHex(value.get<std::string>()) : Bytes{};
  if (bytes.size() != size)
    throw std::runtime_error("\"" + name + "\": expected " + std::to_string(size) + " hex bytes");
  return bytes;
}

int Integer(const json& value, const std::string& name, int64_t min, int64_t max) {
  if (!value.is_number_integer() || value.get<int64_t>() < min || value.get<int64_t>() > max)
    throw std::runtime_error("\"" + name + "\": expected an integer " + std::to_string(min) + " to " +
                             std::to_string(max));
  return static_cast<int>(value.get<int64_t>());
}
int Integer(const json& value, const std::string& name, int max) { return Integer(value, name, 0, max); }

int Optional(const json& object, const char* name, int fallback, int64_t min, int64_t max) {
  return object.contains(name) ? Integer(object[name], name, min, max) : fallback;
}

bool Flag(const json& object, const char* name) {
  if (!object.contains(name)) return false;
  if (!object[name].is_boolean())
    throw std::runtime_error(std::string("\"") + name + "\": expected true or false");
  return object[name].get<bool>();
}

KeyType TypeOf(const json& object, const char* name, bool ev1) {
  if (!object.contains(name)) return KeyType::k2K3Des;
  const json& v = object[name];
  const std::string t = v.is_string() ? v.get<std::string>() : "";
  KeyType type;
  if (t == "2k3des")
    type = KeyType::k2K3Des;
  else if (t == "3k3des")
    type = KeyType::k3K3Des;
  else if (t == "aes")
    type = KeyType::kAes;
  else
    throw std::runtime_error(std::string("\"") + name + "\": expected \"2k3des\", \"3k3des\" or \"aes\"");
  if (type != KeyType::k2K3Des && !ev1)
    throw std::runtime_error(std::string("\"") + name + "\": needs \"ev1\": true");
  return type;
}

// A key: its hex string, or {"key": hex, "version": n} (the version of an AES key; DES keys
// carry theirs in their parity bits).
CardKey KeyOf(const json& value, const std::string& name, KeyType type) {
  const json& bytes_entry = value.is_object() ? value.value("key", json()) : value;
  const Bytes bytes = Hex(bytes_entry, name, KeyLength(type));
  CardKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
  if (value.is_object()) {
    OnlyKeys(value, {"key", "version"}, "key entry");
    if (value.contains("version")) {
      if (type != KeyType::kAes) throw std::runtime_error("\"version\": only AES keys carry one");
      key.aes_version = static_cast<uint8_t>(Integer(value["version"], "version", 255));
    }
  }
  return key;
}

uint16_t IsoFid(const json& value, const std::string& name) {
  const Bytes b = Hex(value, name, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

File FileOf(const json& e) {
  OnlyKeys(e,
           {"no", "type", "comm", "access", "iso_fid", "size", "data", "lower", "upper", "value",
            "limited_credit_enabled", "record_size", "max_records", "records"},
           "file entry");
  File f;
  const std::string type = e.value("type", std::string("std"));
  if (type == "std" || type == "backup") {
    f.type = type == "std" ? FileType::kStdData : FileType::kBackupData;
    const Bytes data = e.contains("data") ? HexEntry(e, "data", "") : Bytes{};
    const size_t size = static_cast<size_t>(Optional(e, "size", static_cast<int>(data.size()), 1, 4096));
    if (data.size() > size) throw std::runtime_error("\"data\": longer than \"size\"");
    f.data = data;
    f.data.resize(size, 0);
  } else if (type == "value") {
    f.type = FileType::kValue;
    f.lower = Optional(e, "lower", 0, INT32_MIN, INT32_MAX);
    f.upper = Optional(e, "upper", 1000, INT32_MIN, INT32_MAX);
    f.value = Optional(e, "value", 0, INT32_MIN, INT32_MAX);
    f.limited_credit_enabled = Flag(e, "limited_credit_enabled");
    if (f.lower > f.upper || f.value < f.lower || f.value > f.upper)
      throw std::runtime_error("\"value\": outside \"lower\" to \"upper\"");
  } else if (type == "linear" || type == "cyclic") {
    f.type = type == "linear" ? FileType::kLinearRecord : FileType::kCyclicRecord;
    f.record_size = static_cast<size_t>(Optional(e, "record_size", 16, 1, 4096));
    f.max_records =
        static_cast<size_t>(Optional(e, "max_records", 4, f.type == FileType::kCyclicRecord ? 2 : 1, 4096));
    const json records = e.value("records", json::array());
    const size_t keep = f.type == FileType::kCyclicRecord ? f.max_records - 1 : f.max_records;
    if (!records.is_array() || records.size() > keep)
      throw std::runtime_error("\"records\": expected at most " + std::to_string(keep));
    for (const json& r : records) f.records.push_back(Hex(r, "records", f.record_size));
  } else {
    throw std::runtime_error("\"type\": expected \"std\", \"backup\", \"value\", \"linear\" or \"cyclic\"");
  }
  f.comm = static_cast<uint8_t>(Optional(e, "comm", 0, 0, 3));
  if (f.comm == 2) throw std::runtime_error("\"comm\": expected 0, 1 or 3");
  if (e.contains("access")) {
    const Bytes a = Hex(e["access"], "access", 2);
    f.access = static_cast<uint16_t>(a[0] << 8 | a[1]);
  }
  if (e.contains("iso_fid")) f.iso_fid = IsoFid(e["iso_fid"], "iso_fid");
  return f;
}

Application ApplicationOf(const json& a, bool ev1) {
  if (!a.is_object() || !a.contains("aid") || !a.contains("keys") || !a["keys"].is_array() ||
      a["keys"].empty() || a["keys"].size() > 14)
    throw std::runtime_error("\"applications\": each needs an \"aid\" and 1 to 14 \"keys\"");
  OnlyKeys(a, {"aid", "key_settings", "key_type", "keys", "iso_fid", "df_name", "files"},
           "application entry");
  Application app;
  const Bytes aid = Hex(a["aid"], "aid", 3);
  app.aid = {aid[0], aid[1], aid[2]};
  if (app.aid == Aid{}) throw std::runtime_error("\"aid\": 00 00 00 is the PICC");
  app.key_settings = static_cast<uint8_t>(Optional(a, "key_settings", 0x0F, 0, 255));
  app.key_type = TypeOf(a, "key_type", ev1);
  for (const json& k : a["keys"]) app.keys.push_back(KeyOf(k, "keys", app.key_type));
  if ((a.contains("iso_fid") || a.contains("df_name")) && !ev1)
    throw std::runtime_error("\"iso_fid\", \"df_name\": need \"ev1\": true");
  if (a.contains("iso_fid")) {
    app.iso_file_ids = true;
    app.iso_fid = IsoFid(a["iso_fid"], "iso_fid");
  }
  if (a.contains("df_name")) {
    app.df_name = HexEntry(a, "df_name", "");
    if (app.df_name.empty() || app.df_name.size() > 16 || !app.iso_fid)
      throw std::runtime_error("\"df_name\": expected 1 to 16 hex bytes, with an \"iso_fid\"");
  }
  if (a.contains("files")) {
    if (!a["files"].is_array()) throw std::runtime_error("\"files\": expected an array");
    for (const json& e : a["files"]) {
      if (!e.is_object()) throw std::runtime_error("\"files\": expected objects");
      const int no = e.contains("no") ? Integer(e["no"], "no", 15)
                                      : throw std::runtime_error("\"files\": each needs a \"no\"");
      if (app.files.count(static_cast<uint8_t>(no))) throw std::runtime_error("\"no\": given twice");
      File f = FileOf(e);
      if (f.iso_fid && !app.iso_file_ids) throw std::runtime_error("\"iso_fid\": the application has none");
      app.files[static_cast<uint8_t>(no)] = std::move(f);
    }
  }
  return app;
}

void AddDesfire(Reader& reader, const json& card) {
  OnlyKeys(card, {"uid", "picc_key", "picc_key_settings", "picc_key_type", "format_waiting_time", "ev1",
                  "ev3", "ev1_authentication", "fsci", "applications"});
  const bool ev3 = Flag(card, "ev3");
  const bool ev1 = ev3 || Flag(card, "ev1");
  if (card.contains("ev1_authentication") && !ev3)
    throw std::runtime_error("\"ev1_authentication\": needs \"ev3\": true");
  const Bytes uid = Hex(card.value("uid", json(kDefaultUid)), "uid", 7);
  const KeyType picc_type = TypeOf(card, "picc_key_type", ev1);
  const json zero_key(std::string(2 * KeyLength(picc_type), '0'));
  const CardKey picc_key = KeyOf(card.value("picc_key", zero_key), "picc_key", picc_type);
  const int settings = Optional(card, "picc_key_settings", 0x0F, 0, 255);
  auto model = std::make_shared<DesfireCard>(uid, Key{}, static_cast<uint8_t>(settings));
  model->picc().keys = {picc_key};
  model->picc().key_type = picc_type;
  model->set_ev1(ev1);
  model->set_ev3(ev3);
  if (card.contains("ev1_authentication")) {
    if (!card["ev1_authentication"].is_boolean())
      throw std::runtime_error("\"ev1_authentication\": expected true or false");
    model->set_ev1_authentication(card["ev1_authentication"].get<bool>());
  }
  if (card.contains("fsci")) {
    if (!ev1) throw std::runtime_error("\"fsci\": needs \"ev1\": true");
    model->set_fsci(static_cast<uint8_t>(Integer(card["fsci"], "fsci", 8)));
  }
  if (card.contains("format_waiting_time"))
    model->set_format_waiting_time(Integer(card["format_waiting_time"], "format_waiting_time", 100));
  if (card.contains("applications")) {
    const json& apps = card["applications"];
    if (!apps.is_array() || apps.size() > 28)
      throw std::runtime_error("\"applications\": expected at most 28");
    for (const json& a : apps) {
      Application app = ApplicationOf(a, ev1);
      if (model->applications().count(app.aid)) throw std::runtime_error("\"aid\": 00 00 00 or given twice");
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
