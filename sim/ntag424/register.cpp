// The NTAG 424 DNA tag in decks (sim/README.md lists every entry):
//   {"kind": "ntag424", "uid": "hex, 7 bytes", "signature": "hex, 56 bytes",
//    "keys": ["hex, 16 bytes", {"key": "hex", "version": 1}, ...],        up to five, key 0 first
//    "files": [{"no": 2, "data": "hex", "comm": 0, "access": "hex, 2 bytes", "read_counter": 0,
//               "sdm": {"uid": true, "counter": true, "counter_limit": 1000, "enc_file_data": false,
//                       "meta_read": 2, "file_read": 1, "counter_access": 1, "picc_data_offset": 32,
//                       "mac_input_offset": 67, "mac_offset": 67, ...}}]}
// "access" is written read, write, read&write, change (one hex digit each, E free, F never); a
// file's "data" sets its first bytes. The tag starts as it leaves the factory otherwise.
#include <memory>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
#include "core/hex.h"
#include "core/registry.h"
#include "families.h"
#include "iso14443a/family.h"
#include "ntag424/ntag424_tag.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;
using namespace ntag424;

constexpr const char* kDefaultUid = "04 DE 5F 1E AC C0 40";

uint32_t Number(const json& object, const char* name, uint32_t max) {
  const json& v = object[name];
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > max)
    throw std::runtime_error(std::string("\"") + name + "\": expected an integer 0 to " +
                             std::to_string(max));
  return static_cast<uint32_t>(v.get<int64_t>());
}

bool Flag(const json& object, const char* name) {
  if (!object.contains(name)) return false;
  if (!object[name].is_boolean())
    throw std::runtime_error(std::string("\"") + name + "\": expected true or false");
  return object[name].get<bool>();
}

TagKey KeyOf(const json& value) {
  const json& bytes_entry = value.is_object() ? value.value("key", json()) : value;
  const Bytes bytes = bytes_entry.is_string() ? ParseHex(bytes_entry.get<std::string>()) : Bytes{};
  if (bytes.size() != 16) throw std::runtime_error("\"keys\": expected 16 hex bytes");
  TagKey k;
  std::copy(bytes.begin(), bytes.end(), k.key.begin());
  if (value.is_object()) {
    OnlyKeys(value, {"key", "version"}, "key entry");
    if (value.contains("version")) k.version = static_cast<uint8_t>(Number(value, "version", 255));
  }
  return k;
}

SdmSettings SdmOf(const json& e, size_t file_size) {
  if (!e.is_object()) throw std::runtime_error("\"sdm\": expected an object");
  OnlyKeys(e,
           {"uid", "counter", "counter_limit", "enc_file_data", "meta_read", "file_read", "counter_access",
            "uid_offset", "counter_offset", "picc_data_offset", "mac_input_offset", "enc_offset",
            "enc_length", "mac_offset"},
           "sdm entry");
  SdmSettings s;
  s.uid = Flag(e, "uid");
  s.counter = Flag(e, "counter");
  s.enc_file_data = Flag(e, "enc_file_data");
  if (e.contains("counter_limit")) {
    s.counter_limit = true;
    s.counter_limit_value = Number(e, "counter_limit", 0xFFFFFF);
  }
  auto key = [&](const char* name, uint8_t* out) {
    if (e.contains(name)) *out = static_cast<uint8_t>(Number(e, name, 15));
  };
  key("meta_read", &s.meta_read);
  key("file_read", &s.file_read);
  key("counter_access", &s.counter_access);
  auto offset = [&](const char* name, uint32_t* out) {
    if (e.contains(name)) *out = Number(e, name, 0xFFFFFF);
  };
  offset("uid_offset", &s.uid_offset);
  offset("counter_offset", &s.counter_offset);
  offset("picc_data_offset", &s.picc_data_offset);
  offset("mac_input_offset", &s.mac_input_offset);
  offset("enc_offset", &s.enc_offset);
  offset("enc_length", &s.enc_length);
  offset("mac_offset", &s.mac_offset);
  // The tag's own checks decide, as ChangeFileSettings would.
  size_t taken = 0;
  bool too_short = false;
  const std::optional<SdmSettings> checked = DecodeSdm(EncodeSdm(s), file_size, &taken, &too_short);
  if (!checked) throw std::runtime_error("\"sdm\": settings the tag refuses (offsets, keys or options)");
  return *checked;
}

void AddNtag424(Reader& reader, const json& card) {
  OnlyKeys(card, {"uid", "signature", "keys", "files"});
  auto model = std::make_shared<Ntag424Tag>(HexEntry(card, "uid", kDefaultUid));
  if (card.contains("signature")) model->set_signature(HexEntry(card, "signature", ""));
  if (card.contains("keys")) {
    const json& keys = card["keys"];
    if (!keys.is_array() || keys.size() > 5) throw std::runtime_error("\"keys\": expected at most five");
    for (size_t i = 0; i < keys.size(); ++i) model->keys()[i] = KeyOf(keys[i]);
  }
  if (card.contains("files")) {
    if (!card["files"].is_array()) throw std::runtime_error("\"files\": expected an array");
    for (const json& e : card["files"]) {
      if (!e.is_object() || !e.contains("no")) throw std::runtime_error("\"files\": each needs a \"no\"");
      OnlyKeys(e, {"no", "data", "comm", "access", "read_counter", "sdm"}, "file entry");
      const uint32_t no = Number(e, "no", 3);
      if (no == 0) throw std::runtime_error("\"no\": expected 1, 2 or 3");
      TagFile& f = model->files().at(static_cast<uint8_t>(no));
      if (e.contains("data")) {
        const Bytes data = HexEntry(e, "data", "");
        if (data.size() > f.data.size())
          throw std::runtime_error("\"data\": file " + std::to_string(no) + " holds " +
                                   std::to_string(f.data.size()) + " bytes");
        std::copy(data.begin(), data.end(), f.data.begin());
      }
      if (e.contains("comm")) {
        f.comm = static_cast<uint8_t>(Number(e, "comm", 3));
        if (f.comm == 2) throw std::runtime_error("\"comm\": expected 0, 1 or 3");
      }
      if (e.contains("access")) {
        const Bytes a = HexEntry(e, "access", "");
        if (a.size() != 2) throw std::runtime_error("\"access\": expected 2 hex bytes");
        f.access = static_cast<uint16_t>(a[0] << 8 | a[1]);
      }
      if (e.contains("read_counter")) f.read_counter = Number(e, "read_counter", 0xFFFFFF);
      if (e.contains("sdm")) {
        if (no != 2) throw std::runtime_error("\"sdm\": only the NDEF file (2) mirrors");
        f.sdm = SdmOf(e["sdm"], f.data.size());
      }
    }
  }
  Iso14443A(reader).AddCard(model);
}

}  // namespace

// Not in the default deck (its field keeps one card of each older kind): decks name it.
void RegisterNtag424() { RegisterCardKind("ntag424", AddNtag424, json::array()); }

}  // namespace vorlex::sim
