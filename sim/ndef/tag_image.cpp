#include "ndef/tag_image.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/hex.h"
#include "ndef/uri_prefixes.h"

namespace vorlex::sim::ndef {
namespace {

using nlohmann::json;

constexpr uint8_t kMessageBegin = 0x80, kMessageEnd = 0x40, kShortRecord = 0x10, kWellKnown = 0x01;
constexpr uint8_t kNdefTlv = 0x03, kTerminatorTlv = 0xFE;

Bytes Record(char type, const Bytes& payload) {
  if (payload.size() > 255) throw std::runtime_error("\"ndef\": a record payload over 255 bytes");
  return Bytes{static_cast<uint8_t>(kShortRecord | kWellKnown), 1, static_cast<uint8_t>(payload.size()),
               static_cast<uint8_t>(type)};
}

Bytes UriPayload(const std::string& uri) {
  size_t best = 0;
  for (size_t i = 1; i < std::size(kUriPrefixes); ++i)
    if (uri.starts_with(kUriPrefixes[i]) && kUriPrefixes[i].size() > kUriPrefixes[best].size()) best = i;
  Bytes p{static_cast<uint8_t>(best)};
  p.insert(p.end(), uri.begin() + static_cast<std::ptrdiff_t>(kUriPrefixes[best].size()), uri.end());
  return p;
}

Bytes TextPayload(const std::string& text, const std::string& lang) {
  if (lang.empty() || lang.size() > 63) throw std::runtime_error("\"ndef\": \"lang\" needs 1-63 characters");
  Bytes p{static_cast<uint8_t>(lang.size())};  // UTF-8, the length of the language code
  p.insert(p.end(), lang.begin(), lang.end());
  p.insert(p.end(), text.begin(), text.end());
  return p;
}

// The TLV area: the NDEF TLV and a terminator, zero-padded to `size` bytes.
Bytes TlvArea(const Bytes& message, size_t size) {
  // The length takes one byte below 255, else FF and two bytes, most significant first.
  Bytes area = message.size() < 0xFF ? Bytes{kNdefTlv, static_cast<uint8_t>(message.size())}
                                     : Bytes{kNdefTlv, 0xFF, static_cast<uint8_t>(message.size() >> 8),
                                             static_cast<uint8_t>(message.size())};
  area.reserve(area.size() + message.size() + 1);
  for (uint8_t b : message) area.push_back(b);
  area.push_back(kTerminatorTlv);
  if (area.size() > size)
    throw std::runtime_error("\"ndef\": the message needs " + std::to_string(area.size()) +
                             " bytes with its TLV, the tag holds " + std::to_string(size));
  area.resize(size, 0x00);
  return area;
}

}  // namespace

Bytes MessageFromDeck(const json& field) {
  if (field.is_string()) return ParseHex(field.get<std::string>());
  if (!field.is_array() || field.empty())
    throw std::runtime_error("\"ndef\": expected a hex string or an array of records");
  Bytes message;
  for (size_t i = 0; i < field.size(); ++i) {
    const json& r = field[i];
    Bytes payload;
    char type = 0;
    if (r.is_object() && r.size() == 1 && r.contains("uri") && r["uri"].is_string()) {
      payload = UriPayload(r["uri"].get<std::string>());
      type = 'U';
    } else if (r.is_object() && r.contains("text") && r["text"].is_string() &&
               r.size() == (r.contains("lang") ? 2u : 1u)) {
      const std::string lang =
          r.contains("lang") && r["lang"].is_string() ? r["lang"].get<std::string>() : "en";
      payload = TextPayload(r["text"].get<std::string>(), lang);
      type = 'T';
    } else {
      throw std::runtime_error("\"ndef\" record " + std::to_string(i) +
                               ": expected {\"uri\": ...} or {\"text\": ..., \"lang\": ...}");
    }
    Bytes rec = Record(type, payload);
    if (i == 0) rec[0] |= kMessageBegin;
    if (i + 1 == field.size()) rec[0] |= kMessageEnd;
    message.insert(message.end(), rec.begin(), rec.end());
    message.insert(message.end(), payload.begin(), payload.end());
  }
  return message;
}

Bytes Type2Image(const Bytes& message, size_t data_size) {
  // Magic number, version 1.0, data area in units of 8 bytes, read and write free.
  Bytes image{0xE1, 0x10, static_cast<uint8_t>(data_size / 8), 0x00};
  const Bytes area = TlvArea(message, data_size);
  image.insert(image.end(), area.begin(), area.end());
  return image;
}

Bytes Type5Image(const Bytes& message, size_t size, size_t block_size) {
  const size_t cc = block_size == 8 ? 8 : 4;
  const size_t area_units = (size - cc) / 8;
  // Magic number, version 1.0 with read and write free, the area size, multiple-block read.
  Bytes image = cc == 4 ? Bytes{0xE1, 0x40, static_cast<uint8_t>(area_units), 0x01}
                        : Bytes{0xE1,
                                0x40,
                                0x00,
                                0x01,
                                0x00,
                                0x00,
                                static_cast<uint8_t>(area_units >> 8),
                                static_cast<uint8_t>(area_units)};
  const Bytes area = TlvArea(message, size - cc);
  image.insert(image.end(), area.begin(), area.end());
  return image;
}

}  // namespace vorlex::sim::ndef
