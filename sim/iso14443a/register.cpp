// The ISO14443A family and its Mifare card kinds in decks:
//   {"kind": "mifare_classic_1k" | "mifare_classic_4k", "uid": "hex, 4 or 7 bytes",
//    "blocks": {"4": "16 bytes hex", ...}}        raw block contents (trailers too), over the factory ones
//   {"kind": "mifare_ultralight", "uid": "hex, 7 bytes", "pages": {"4": "4 bytes hex", ...},
//    "ndef": [{"uri": "https://..."}]}   an NDEF-formatted tag holding that message, pages laid over it
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
#include "core/hex.h"
#include "core/registry.h"
#include "families.h"
#include "iso14443a/access_conditions.h"
#include "iso14443a/family.h"
#include "iso14443a/mifare_classic.h"
#include "iso14443a/ultralight.h"
#include "ndef/tag_image.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;
using namespace iso14443a;

// Calls put(number, bytes) for each entry of an object {"number": "hex"} with `width` bytes.
void Numbered(const json& card, const char* name, size_t count, size_t width,
              const std::function<void(size_t, const Bytes&)>& put) {
  if (!card.contains(name)) return;
  const json& entries = card[name];
  if (!entries.is_object()) throw std::runtime_error(std::string("\"") + name + "\": expected an object");
  for (const auto& [key, value] : entries.items()) {
    size_t end = 0;
    unsigned long n = 0;
    try {
      n = std::stoul(key, &end);
    } catch (const std::exception&) {
      end = 0;
    }
    if (end != key.size() || n >= count)
      throw std::runtime_error(std::string("\"") + name + "\": \"" + key + "\" is no number below " +
                               std::to_string(count));
    const Bytes bytes = value.is_string() ? ParseHex(value.get<std::string>()) : Bytes{};
    if (bytes.size() != width)
      throw std::runtime_error(std::string("\"") + name + "\" " + key + ": expected " +
                               std::to_string(width) + " hex bytes");
    put(n, bytes);
  }
}

void AddClassic(Reader& reader, const json& card, MifareClassic::Size size, const std::string& default_uid) {
  OnlyKeys(card, {"uid", "blocks"}, "field");
  auto model = std::make_shared<MifareClassic>(size, HexEntry(card, "uid", default_uid));
  Numbered(card, "blocks", model->blocks(), 16, [&](size_t n, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), model->block(n).begin());
  });
  for (size_t n = 0; n < model->blocks(); ++n) {
    const Block& b = model->block(n);
    if (model->IsTrailer(n) && !DecodeAccessBits(b[6], b[7], b[8]))
      throw std::runtime_error("block " + std::to_string(n) +
                               ": the access bits disagree with their inverse");
  }
  Iso14443A(reader).AddCard(model);
}

void AddUltralight(Reader& reader, const json& card) {
  OnlyKeys(card, {"uid", "pages", "ndef"}, "field");
  auto model = std::make_shared<Ultralight>(HexEntry(card, "uid", "04 15 9E 2A 7C 31 80"));
  if (card.contains("ndef")) {
    constexpr size_t kCcPage = 3, kDataSize = (Ultralight::kPages - kCcPage - 1) * 4;
    const Bytes image = ndef::Type2Image(ndef::MessageFromDeck(card["ndef"]), kDataSize);
    for (size_t i = 0; i < image.size(); ++i) model->page(kCcPage + i / 4)[i % 4] = image[i];
  }
  Numbered(card, "pages", Ultralight::kPages, 4, [&](size_t n, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), model->page(n).begin());
  });
  Iso14443A(reader).AddCard(model);
}

constexpr const char* k1KUid = "5A 3C 91 E2";
constexpr const char* k4KUid = "04 A2 19 3B 6C 58 80";

}  // namespace

void RegisterIso14443A() {
  RegisterFamily(Mode::Iso14443A, [] { return std::make_unique<Iso14443AFamily>(); });
  RegisterCardKind(
      "mifare_classic_1k",
      [](Reader& r, const json& card) { AddClassic(r, card, MifareClassic::Size::k1K, k1KUid); },
      json::array({json{{"kind", "mifare_classic_1k"},
                        {"uid", k1KUid},
                        {"blocks",
                         {// Sector 1: its own keys A and B, block 5 a value block holding 100.
                          {"4", "76 6F 72 6C 65 78 20 64 65 6D 6F 20 31 4B 00 00"},
                          {"5", "64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA"},
                          {"7", "A0 A1 A2 A3 A4 A5 FF 07 80 69 B0 B1 B2 B3 B4 B5"}}}}}));
  RegisterCardKind(
      "mifare_classic_4k",
      [](Reader& r, const json& card) { AddClassic(r, card, MifareClassic::Size::k4K, k4KUid); },
      json::array({json{{"kind", "mifare_classic_4k"}, {"uid", k4KUid}}}));
  RegisterCardKind("mifare_ultralight", AddUltralight,
                   json::array({json{{"kind", "mifare_ultralight"},
                                     {"ndef", json::array({{{"uri", "https://vorlex.example/ul"}}})}}}));
}

}  // namespace vorlex::sim
