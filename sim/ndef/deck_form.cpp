#include "ndef/deck_form.h"

#include <stdexcept>
#include <string>

#include "core/hex.h"
#include "ndef/uri_prefixes.h"

namespace vorlex::sim::ndef {
namespace {

using nlohmann::json;

[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error("ndef: " + why); }

std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  if (cp < 0x800) return {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
  if (cp < 0x10000)
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
  return {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// Big-endian UTF-16, or as its byte order mark says; what is no character is refused.
std::string FromUtf16(const Bytes& b) {
  size_t i = 0;
  bool big = true;
  if (b.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    big = b[0] == 0xFE;
    i = 2;
  }
  if ((b.size() - i) % 2 != 0) Refuse("a UTF-16 text of an odd byte count");
  std::vector<uint32_t> units;
  for (; i < b.size(); i += 2) units.push_back(big ? (b[i] << 8 | b[i + 1]) : (b[i + 1] << 8 | b[i]));
  std::string out;
  for (size_t k = 0; k < units.size(); ++k) {
    uint32_t u = units[k];
    if (u >= 0xDC00 && u <= 0xDFFF) Refuse("a lone low surrogate");
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 == units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF)
        Refuse("a lone high surrogate");
      u = 0x10000 + ((u - 0xD800) << 10) + (units[++k] - 0xDC00);
    }
    out += Utf8Of(u);
  }
  return out;
}

json RecordInDeckForm(uint8_t tnf, const Bytes& type, const Bytes& payload) {
  const bool well_known = tnf == 0x01 && type.size() == 1;
  if (well_known && type[0] == 'U' && !payload.empty() && payload[0] < std::size(kUriPrefixes))
    return {{"uri", std::string(kUriPrefixes[payload[0]]) + std::string(payload.begin() + 1, payload.end())}};
  if (well_known && type[0] == 'T' && !payload.empty() && 1u + (payload[0] & 0x3F) <= payload.size()) {
    const auto text_at = payload.begin() + 1 + (payload[0] & 0x3F);
    const Bytes text(text_at, payload.end());
    return {{"lang", std::string(payload.begin() + 1, text_at)},
            {"text", (payload[0] & 0x80) != 0 ? FromUtf16(text) : std::string(text.begin(), text.end())}};
  }
  return {{"tnf", tnf}, {"type", ToHex(type)}, {"payload", ToHex(payload)}};
}

}  // namespace

Bytes MessageInArea(const Bytes& area) {
  size_t at = 0;
  while (at < area.size() && area[at] != 0xFE) {
    const uint8_t tag = area[at];
    if (tag == 0x00) {
      ++at;
      continue;
    }
    if (at + 2 > area.size()) Refuse("a TLV cut short");
    size_t length = area[at + 1], value = at + 2;
    if (length == 0xFF) {
      if (at + 4 > area.size()) Refuse("a TLV cut short");
      length = size_t{area[at + 2]} << 8 | area[at + 3];
      value = at + 4;
    }
    if (value + length > area.size()) Refuse("a TLV runs past the area");
    if (tag == 0x03) return Bytes(area.begin() + value, area.begin() + value + length);
    at = value + length;
  }
  Refuse("no NDEF TLV");
}

json DeckFromMessage(const Bytes& m) {
  json records = json::array();
  size_t at = 0;
  bool ended = false;
  while (!ended) {
    if (at >= m.size()) Refuse(m.empty() ? "an empty message" : "no record with ME");
    const uint8_t flags = m[at];
    if (((flags & 0x80) != 0) != (at == 0)) Refuse("MB out of place");
    if ((flags & 0x20) != 0) Refuse("a chunked record");
    const size_t length_bytes = (flags & 0x10) != 0 ? 1 : 4, id_bytes = (flags & 0x08) != 0 ? 1 : 0;
    if (at + 2 + length_bytes + id_bytes > m.size()) Refuse("a record header cut short");
    const size_t type_length = m[at + 1];
    size_t payload_length = 0;
    for (size_t k = 0; k < length_bytes; ++k) payload_length = payload_length << 8 | m[at + 2 + k];
    const size_t id_length = id_bytes != 0 ? m[at + 2 + length_bytes] : 0;
    const size_t type_at = at + 2 + length_bytes + id_bytes;
    const size_t payload_at = type_at + type_length + id_length;
    if (payload_length > m.size() || payload_at + payload_length > m.size())
      Refuse("a record runs past the message");
    records.push_back(
        RecordInDeckForm(flags & 0x07, Bytes(m.begin() + type_at, m.begin() + type_at + type_length),
                         Bytes(m.begin() + payload_at, m.begin() + payload_at + payload_length)));
    at = payload_at + payload_length;
    ended = (flags & 0x40) != 0;
  }
  if (at != m.size()) Refuse("bytes after the record with ME");
  return records;
}

}  // namespace vorlex::sim::ndef
