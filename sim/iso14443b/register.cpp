// Deck entries of the ISO14443B mode:
//   {"kind": "iso14443b", "pupi": "4 bytes", "app_data": "4 bytes", "prot_info": "3 bytes", "mbli": 0-15}
//   {"kind": "sri512" | "sri4k", "uid": "8 bytes", "blocks": "memory from block 0", "locked": [block, ...]}
// Hex strings throughout; every entry but "kind" may be left out.
#include <set>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
#include "core/hex.h"
#include "core/registry.h"
#include "families.h"
#include "iso14443b/family.h"

namespace vorlex::sim {
namespace {

using nlohmann::json;

// The fallback takes the same path as a given value, so a default of the wrong length would be
// refused as well. The length check has to come before the copy, which would otherwise run past
// the end of the array.
template <size_t N>
std::array<uint8_t, N> FixedHex(const json& card, const char* key, const std::string& fallback) {
  const Bytes bytes = HexEntry(card, key, fallback);
  if (bytes.size() != N)
    throw std::runtime_error(std::string("\"") + key + "\": expected " + std::to_string(N) + " bytes");
  std::array<uint8_t, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Fields left out take fixed defaults. Two entries that both omit "pupi" therefore get the same
// one, and AddCard throws for the second.
void AddTypeB(Reader& reader, const json& card) {
  OnlyKeys(card, {"pupi", "app_data", "prot_info", "mbli"});
  TypeBCard::Config config;
  config.pupi = FixedHex<4>(card, "pupi", "B1 4C 0E 21");
  // AFI byte 0 is 00 here, so a card with this default answers only requests for AFI 0.
  config.app_data = FixedHex<4>(card, "app_data", "00 00 00 01");
  // The last byte, 0x71, has bit 0 set: by default the card takes a CID.
  config.prot_info = FixedHex<3>(card, "prot_info", "00 81 71");
  if (card.contains("mbli")) {
    const json& mbli = card["mbli"];
    // The range is tested at 64 bits before the value is narrowed; 256 would otherwise become 0 in
    // a uint8_t. A number written as 3.0 is not an integer to the JSON library and is refused too.
    if (!mbli.is_number_integer() || mbli.get<int64_t>() < 0 || mbli.get<int64_t>() > 15)
      throw std::runtime_error("\"mbli\": expected an integer 0-15");
    config.mbli = static_cast<uint8_t>(mbli.get<int>());
  }
  Iso14443B(reader).AddCard(TypeBCard(config));
}

// Serves both SRI kinds, which differ here only in block_count. Input is checked in full before
// the card is built, so a bad entry adds no card.
void AddSri(Reader& reader, const json& card, size_t block_count) {
  OnlyKeys(card, {"uid", "blocks", "locked"});
  const auto uid = FixedHex<8>(card, "uid", "00 00 00 00 00 00 02 D0");
  const Bytes memory = HexEntry(card, "blocks", "");
  // With 16 blocks at most 64 bytes are accepted; a shorter memory is fine as long as it ends on a
  // block boundary.
  if (memory.size() % 4 != 0 || memory.size() > 4 * block_count)
    throw std::runtime_error("\"blocks\": expected whole 4-byte blocks, at most " +
                             std::to_string(block_count));
  // Blocks not given are as a fresh chip has them: all bits set.
  std::vector<SriCard::Block> blocks(block_count, SriCard::Block{0xFF, 0xFF, 0xFF, 0xFF});
  // Byte 6 lands in blocks[1][2]. Blocks past the given memory keep FF, which leaves one-time bits
  // unused and counters at their highest value.
  for (size_t i = 0; i < memory.size(); ++i) blocks[i / 4][i % 4] = memory[i];
  std::set<size_t> locked;
  if (card.contains("locked")) {
    const json& list = card["locked"];
    if (!list.is_array()) throw std::runtime_error("\"locked\": expected an array of block numbers");
    // Repeated block numbers are harmless, since the set keeps one of each.
    for (const json& n : list) {
      if (!n.is_number_integer() || n.get<int64_t>() < 0 ||
          n.get<int64_t>() >= static_cast<int64_t>(block_count))
        throw std::runtime_error("\"locked\": block numbers lie in 0-" + std::to_string(block_count - 1));
      locked.insert(n.get<size_t>());
    }
  }
  Iso14443B(reader).AddCard(SriCard(block_count, uid, std::move(blocks), std::move(locked)));
}

}  // namespace

void RegisterIso14443B() {
  // The factory creates an empty family; the card handlers go through Iso14443B(), which adds one
  // itself if the reader has none.
  RegisterFamily(Mode::Iso14443B, [] { return std::make_unique<Iso14443BFamily>(); });
  RegisterCardKind("iso14443b", AddTypeB,
                   json::array({{{"kind", "iso14443b"},
                                 {"pupi", "B1 4C 0E 21"},
                                 {"app_data", "00 00 00 01"},
                                 {"prot_info", "00 81 71"},
                                 {"mbli", 0}}}));
  // The lambda fixes the block count so that AddSri fits the same two-argument handler form as
  // AddTypeB. In the entry below, 28 bytes of FF cover blocks 0-6, the one-time and counter
  // blocks, and the last 8 bytes fill blocks 7 and 8.
  RegisterCardKind(
      "sri512", [](Reader& reader, const json& card) { AddSri(reader, card, SriCard::kSri512Blocks); },
      json::array({{{"kind", "sri512"},
                    {"uid", "5C 3A 91 0E 47 1B 02 D0"},
                    {"blocks",
                     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
                     "FF FF FF FF FF FF FF FF 53 52 49 35 31 32 00 00"}}}));
  RegisterCardKind(
      "sri4k", [](Reader& reader, const json& card) { AddSri(reader, card, SriCard::kSri4kBlocks); },
      json::array({{{"kind", "sri4k"},
                    {"uid", "A2 19 64 30 8B 07 02 D0"},
                    {"blocks",
                     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
                     "FF FF FF FF FF FF FF FF 53 52 49 34 4B 00 00 00"}}}));
}

}  // namespace vorlex::sim
