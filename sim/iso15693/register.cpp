// The vicinity-card families and their deck entries:
//   {"kind": "iso15693", "uid": "<8 bytes>", "dsfid": 0, "afi": 0, "block_size": 4, "blocks": 28,
//    "data": "<hex, block 0 on; the rest zero>", "locked": [block numbers], "afi_locked": false,
//    "dsfid_locked": false, "ic_reference": 1, "info_flags": 15,
//    "ndef": [{"text": "...", "lang": "en"}]}   an NDEF-formatted tag holding that message, "data" over it
//   {"kind": "icode_uid", "record": "<19 bytes>", "destroy_code": "<3 bytes>"}
//   {"kind": "iso18000_3m3", "epc": "<1-62 bytes>", "memory": "<0-255 bytes>"}
// Only "uid", "record"/"destroy_code" and "epc" are required.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
#include "core/hex.h"
#include "core/reader.h"
#include "core/registry.h"
#include "families.h"
#include "iso15693/icode_uid_family.h"
#include "iso15693/iso15693_family.h"
#include "iso15693/iso18000_family.h"
#include "ndef/tag_image.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;

int IntOf(const json& card, const char* key, int fallback, int min, int max) {
  if (!card.contains(key)) return fallback;
  const json& v = card[key];
  if (!v.is_number_integer() || v.get<int64_t>() < min || v.get<int64_t>() > max)
    throw std::runtime_error(std::string("\"") + key + "\": expected an integer " + std::to_string(min) +
                             "-" + std::to_string(max));
  return v.get<int>();
}

bool BoolOf(const json& card, const char* key) {
  if (!card.contains(key)) return false;
  if (!card[key].is_boolean())
    throw std::runtime_error(std::string("\"") + key + "\": expected true or false");
  return card[key].get<bool>();
}

// Hex bytes, min-max of them; absent: empty when min is 0, else an error.
Bytes HexOf(const json& card, const char* key, size_t min, size_t max) {
  const std::string where = std::string("\"") + key + "\": ";
  if (!card.contains(key)) {
    if (min == 0) return {};
    throw std::runtime_error(where + "required");
  }
  if (!card[key].is_string()) throw std::runtime_error(where + "expected a hex string");
  Bytes bytes = ParseHex(card[key].get<std::string>());
  if (bytes.size() < min || bytes.size() > max)
    throw std::runtime_error(
        where + "expected " +
        (min == max ? std::to_string(min) : std::to_string(min) + "-" + std::to_string(max)) + " bytes");
  return bytes;
}

template <class F>
F& FamilyOf(Reader& reader, Mode mode) {
  if (F* f = reader.family_as<F>(mode)) return *f;
  reader.AddFamily(std::make_unique<F>());
  return *reader.family_as<F>(mode);
}

void AddIso15693(Reader& reader, const json& card) {
  OnlyKeys(card, {"uid", "dsfid", "afi", "block_size", "blocks", "data", "locked", "afi_locked",
                  "dsfid_locked", "ic_reference", "info_flags", "ndef"});
  Iso15693Tag tag;
  tag.uid = HexOf(card, "uid", 8, 8);
  tag.dsfid = static_cast<uint8_t>(IntOf(card, "dsfid", 0, 0, 255));
  tag.afi = static_cast<uint8_t>(IntOf(card, "afi", 0, 0, 255));
  tag.ic_reference = static_cast<uint8_t>(IntOf(card, "ic_reference", 0, 0, 255));
  tag.info_flags = static_cast<uint8_t>(IntOf(card, "info_flags", 0x0F, 0, 0x0F));
  tag.block_size = IntOf(card, "block_size", 4, 4, 8);
  if (tag.block_size != 4 && tag.block_size != 8) throw std::runtime_error("\"block_size\": expected 4 or 8");
  const int blocks = IntOf(card, "blocks", 28, 1, 256);
  const size_t size = static_cast<size_t>(blocks * tag.block_size);
  const Bytes data = HexOf(card, "data", 0, size);
  tag.memory = card.contains("ndef") ? ndef::Type5Image(ndef::MessageFromDeck(card["ndef"]), size,
                                                        static_cast<size_t>(tag.block_size))
                                     : Bytes(size, 0x00);
  std::copy(data.begin(), data.end(), tag.memory.begin());
  tag.security.assign(static_cast<size_t>(blocks), 0x00);
  if (card.contains("locked")) {
    const json& locked = card["locked"];
    if (!locked.is_array()) throw std::runtime_error("\"locked\": expected an array of block numbers");
    for (const json& b : locked) {
      if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() >= blocks)
        throw std::runtime_error("\"locked\": block numbers 0-" + std::to_string(blocks - 1));
      tag.security[b.get<size_t>()] |= Iso15693Tag::kLockBit;
    }
  }
  tag.afi_locked = BoolOf(card, "afi_locked");
  tag.dsfid_locked = BoolOf(card, "dsfid_locked");
  FamilyOf<Iso15693Family>(reader, Mode::Iso15693).tags().push_back(std::move(tag));
}

void AddIcodeUid(Reader& reader, const json& card) {
  OnlyKeys(card, {"record", "destroy_code"});
  IcodeUidTag tag;
  tag.record = HexOf(card, "record", IcodeUidTag::kRecordSize, IcodeUidTag::kRecordSize);
  tag.destroy_code = HexOf(card, "destroy_code", IcodeUidTag::kCodeSize, IcodeUidTag::kCodeSize);
  FamilyOf<IcodeUidFamily>(reader, Mode::IcodeUid).tags().push_back(std::move(tag));
}

void AddIso18000(Reader& reader, const json& card) {
  OnlyKeys(card, {"epc", "memory"});
  Iso18000Tag tag;
  tag.epc = HexOf(card, "epc", 1, Iso18000Tag::kMaxEpc);
  tag.memory = HexOf(card, "memory", 0, Iso18000Tag::kMaxMemory);
  FamilyOf<Iso18000Family>(reader, Mode::Iso18000_3M3).tags().push_back(std::move(tag));
}

}  // namespace

void RegisterIso15693() {
  RegisterFamily(Mode::Iso15693, [] { return std::make_unique<Iso15693Family>(); });
  RegisterFamily(Mode::IcodeUid, [] { return std::make_unique<IcodeUidFamily>(); });
  RegisterFamily(Mode::Iso18000_3M3, [] { return std::make_unique<Iso18000Family>(); });

  RegisterCardKind("iso15693", AddIso15693,
                   json::array({
                       {{"kind", "iso15693"},
                        {"uid", "01 23 45 67 00 01 04 E0"},
                        {"dsfid", 0x00},
                        {"afi", 0x00},
                        {"block_size", 4},
                        {"blocks", 28},
                        {"data", "56 4F 52 4C 45 58 2D 31"},
                        {"ic_reference", 0x01},
                        {"info_flags", 0x0F}},
                       {{"kind", "iso15693"},
                        {"uid", "A1 B2 C3 D4 00 10 07 E0"},
                        {"dsfid", 0x11},
                        {"afi", 0x07},
                        {"block_size", 8},
                        {"blocks", 32},
                        {"ndef", json::array({{{"text", "vorlex Type 5"}, {"lang", "en"}}})},
                        {"locked", json::array({0})},
                        {"info_flags", 0x07}},
                   }));
  RegisterCardKind("icode_uid", AddIcodeUid,
                   json::array({{{"kind", "icode_uid"},
                                 {"record", "E0 04 00 00 11 22 33 44 00 00 00 00 00 00 00 00 00 00 00"},
                                 {"destroy_code", "12 34 56"}}}));
  RegisterCardKind(
      "iso18000_3m3", AddIso18000,
      json::array({{{"kind", "iso18000_3m3"},
                    {"epc", "30 08 33 B2 DD D9 01 40 00 00 00 01"},
                    {"memory", "AA 01 02 03 04 05 06 07"}},
                   {{"kind", "iso18000_3m3"},
                    {"epc", "30 08 33 B2 DD D9 01 40 00 00 00 02"},
                    {"memory",
                     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
                     "1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 "
                     "3A 3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47"}}}));
}

}  // namespace vorlex::sim
