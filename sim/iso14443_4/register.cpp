// The ISO14443-4 processor card in decks:
//   {"kind": "iso14443_4", "uid": "hex, 4 or 7 bytes", "pin": "hex, 1-8 bytes",
//    "files": {"0001": "hex", ...}, "update_waiting_time": 0}
// "files" sets the first bytes of an elementary file (FID in hex); "update_waiting_time" is the
// number of waiting-time requests before each UPDATE BINARY answer.
#include <memory>
#include <stdexcept>
#include <string>

#include "core/deck_entry.h"
#include "core/hex.h"
#include "core/registry.h"
#include "families.h"
#include "iso14443_4/processor_card.h"
#include "iso14443a/family.h"

namespace vorlex::sim {
namespace {

using iso14443_4::ProcessorCard;
using nlohmann::json;

void AddProcessorCard(Reader& reader, const json& card) {
  for (const auto& [key, value] : card.items())
    if (key != "kind" && key != "uid" && key != "pin" && key != "files" && key != "update_waiting_time")
      throw std::runtime_error("unknown entry \"" + key + "\"");
  auto model = std::make_shared<ProcessorCard>(HexEntry(card, "uid", "3B 6E 12 A7"),
                                               HexEntry(card, "pin", "31 32 33 34"));
  if (card.contains("files")) {
    if (!card["files"].is_object()) throw std::runtime_error("\"files\": expected an object");
    for (const auto& [fid, value] : card["files"].items()) {
      const Bytes id = ParseHex(fid);
      ProcessorCard::ElementaryFile* ef =
          id.size() == 2 ? model->file(static_cast<uint16_t>(id[0] << 8 | id[1])) : nullptr;
      if (ef == nullptr)
        throw std::runtime_error("\"files\": no elementary file \"" + fid + "\" (0001 or 0002)");
      const Bytes data = value.is_string() ? ParseHex(value.get<std::string>()) : Bytes{};
      if (data.empty() || data.size() > ef->data.size())
        throw std::runtime_error("\"files\" " + fid + ": expected 1 to " + std::to_string(ef->data.size()) +
                                 " hex bytes");
      std::copy(data.begin(), data.end(), ef->data.begin());
    }
  }
  if (card.contains("update_waiting_time")) {
    const json& n = card["update_waiting_time"];
    if (!n.is_number_integer() || n.get<int>() < 0 || n.get<int>() > 100)
      throw std::runtime_error("\"update_waiting_time\": expected 0 to 100");
    model->set_update_waiting_time(n.get<int>());
  }
  Iso14443A(reader).AddCard(model);
}

}  // namespace

void RegisterIso14443_4() {
  RegisterCardKind("iso14443_4", AddProcessorCard,
                   json::array({json{{"kind", "iso14443_4"},
                                     {"uid", "3B 6E 12 A7"},
                                     {"pin", "31 32 33 34"},
                                     {"files", {{"0001", "56 4F 52 4C 45 58 20 64 65 6D 6F"}}}}}));
}

}  // namespace vorlex::sim
