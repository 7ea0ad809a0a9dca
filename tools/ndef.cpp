#include "ndef.h"

#include <array>
#include <string_view>

namespace cli::ndef {

namespace {

constexpr std::uint8_t kMb = 0x80, kMe = 0x40, kCf = 0x20, kSr = 0x10, kIl = 0x08, kTnfMask = 0x07;
constexpr std::uint8_t kNullTlv = 0x00, kNdefTlv = 0x03, kTerminatorTlv = 0xFE;

// The prefixes a URI record abbreviates to one byte, by code.
constexpr std::array<std::string_view, 36> kUriPrefixes = {"",
                                                           "http://www.",
                                                           "https://www.",
                                                           "http://",
                                                           "https://",
                                                           "tel:",
                                                           "mailto:",
                                                           "ftp://anonymous:anonymous@",
                                                           "ftp://ftp.",
                                                           "ftps://",
                                                           "sftp://",
                                                           "smb://",
                                                           "nfs://",
                                                           "ftp://",
                                                           "dav://",
                                                           "news:",
                                                           "telnet://",
                                                           "imap:",
                                                           "rtsp://",
                                                           "urn:",
                                                           "pop:",
                                                           "sip:",
                                                           "sips:",
                                                           "tftp:",
                                                           "btspp://",
                                                           "btl2cap://",
                                                           "btgoep://",
                                                           "tcpobex://",
                                                           "irdaobex://",
                                                           "file://",
                                                           "urn:epc:id:",
                                                           "urn:epc:tag:",
                                                           "urn:epc:pat:",
                                                           "urn:epc:raw:",
                                                           "urn:epc:",
                                                           "urn:nfc:"};

bool IsType(const Record& r, char t) { return r.tnf == kWellKnown && r.type.size() == 1 && r.type[0] == t; }

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 with an optional byte order mark (big-endian without one) to UTF-8; a lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(const Bytes& b, std::size_t from) {
  bool little = false;
  if (b.size() >= from + 2 &&
      ((b[from] == 0xFF && b[from + 1] == 0xFE) || (b[from] == 0xFE && b[from + 1] == 0xFF))) {
    little = b[from] == 0xFF;
    from += 2;
  }
  std::string out;
  for (std::size_t i = from; i + 1 < b.size(); i += 2) {
    unsigned u = little ? (b[i] | b[i + 1] << 8) : (b[i] << 8 | b[i + 1]);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
      const unsigned lo = little ? (b[i + 2] | b[i + 3] << 8) : (b[i + 2] << 8 | b[i + 3]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

std::optional<std::vector<Record>> Parse(const Bytes& m, std::string& error) {
  std::vector<Record> records;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) {
    error = "record " + std::to_string(records.size()) + ": " + why;
    return std::nullopt;
  };
  if (m.empty()) {
    error = "the message is empty";
    return std::nullopt;
  }
  while (i < m.size()) {
    const std::uint8_t h = m[i++];
    if ((h & kMb) != 0) {
      if (!records.empty()) return fail("MB set on a record after the first");
    } else if (records.empty()) {
      return fail("the first record lacks MB");
    }
    if ((h & kCf) != 0) return fail("a chunked record (not supported)");
    Record r;
    r.tnf = h & kTnfMask;
    if (r.tnf == kUnchanged || r.tnf == 0x07)
      return fail("type name format " + std::to_string(r.tnf) + " outside a chunk");
    auto need = [&](std::size_t n) { return i + n <= m.size(); };
    if (!need(1)) return fail("cut short in its header");
    const std::size_t type_length = m[i++];
    std::size_t payload_length = 0;
    if ((h & kSr) != 0) {
      if (!need(1)) return fail("cut short in its header");
      payload_length = m[i++];
    } else {
      if (!need(4)) return fail("cut short in its header");
      payload_length = static_cast<std::size_t>(m[i]) << 24 | m[i + 1] << 16 | m[i + 2] << 8 | m[i + 3];
      i += 4;
    }
    std::size_t id_length = 0;
    if ((h & kIl) != 0) {
      if (!need(1)) return fail("cut short in its header");
      id_length = m[i++];
    }
    if (payload_length > m.size() || !need(type_length + id_length + payload_length))
      return fail("its type, ID or payload runs past the end of the message");
    if (r.tnf == kEmpty && (type_length || id_length || payload_length))
      return fail("an empty record with content");
    const auto at = [&](std::size_t n) { return m.begin() + static_cast<std::ptrdiff_t>(n); };
    r.type.assign(at(i), at(i + type_length));
    i += type_length;
    r.id.assign(at(i), at(i + id_length));
    i += id_length;
    r.payload.assign(at(i), at(i + payload_length));
    i += payload_length;
    records.push_back(std::move(r));
    if ((h & kMe) != 0) {
      if (i != m.size()) {
        error = "bytes after the last record (ME)";
        return std::nullopt;
      }
      return records;
    }
  }
  error = "the last record lacks ME";
  return std::nullopt;
}

Bytes Build(const std::vector<Record>& records) {
  Bytes m;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    const bool short_record = r.payload.size() < 256;
    std::uint8_t h = r.tnf & kTnfMask;
    if (k == 0) h |= kMb;
    if (k + 1 == records.size()) h |= kMe;
    if (short_record) h |= kSr;
    if (!r.id.empty()) h |= kIl;
    m.push_back(h);
    m.push_back(static_cast<std::uint8_t>(r.type.size()));
    if (short_record) {
      m.push_back(static_cast<std::uint8_t>(r.payload.size()));
    } else {
      for (int shift = 24; shift >= 0; shift -= 8)
        m.push_back(static_cast<std::uint8_t>(r.payload.size() >> shift));
    }
    if (!r.id.empty()) m.push_back(static_cast<std::uint8_t>(r.id.size()));
    m.insert(m.end(), r.type.begin(), r.type.end());
    m.insert(m.end(), r.id.begin(), r.id.end());
    m.insert(m.end(), r.payload.begin(), r.payload.end());
  }
  return m;
}

Record UriRecord(const std::string& uri) {
  std::size_t best = 0;
  for (std::size_t c = 1; c < kUriPrefixes.size(); ++c)
    if (uri.starts_with(kUriPrefixes[c]) && kUriPrefixes[c].size() > kUriPrefixes[best].size()) best = c;
  Record r{kWellKnown, {'U'}, {}, {}};
  r.payload.reserve(1 + uri.size());
  r.payload.push_back(static_cast<std::uint8_t>(best));
  for (std::size_t i = kUriPrefixes[best].size(); i < uri.size(); ++i)
    r.payload.push_back(static_cast<std::uint8_t>(uri[i]));
  return r;
}

Record TextRecord(const std::string& text, const std::string& lang) {
  Record r{kWellKnown, {'T'}, {}, {}};
  r.payload.reserve(1 + lang.size() + text.size());
  r.payload.push_back(static_cast<std::uint8_t>(lang.size() & 0x3F));
  for (char c : lang + text) r.payload.push_back(static_cast<std::uint8_t>(c));
  return r;
}

std::optional<std::string> UriOf(const Record& r) {
  if (!IsType(r, 'U') || r.payload.empty() || r.payload[0] >= kUriPrefixes.size()) return std::nullopt;
  return std::string(kUriPrefixes[r.payload[0]]) + std::string(r.payload.begin() + 1, r.payload.end());
}

std::optional<Text> TextOf(const Record& r) {
  if (!IsType(r, 'T') || r.payload.empty()) return std::nullopt;
  const std::size_t lang = r.payload[0] & 0x3F;
  if (1 + lang > r.payload.size()) return std::nullopt;
  Text t;
  t.lang.assign(r.payload.begin() + 1, r.payload.begin() + 1 + static_cast<std::ptrdiff_t>(lang));
  if ((r.payload[0] & 0x80) != 0)
    t.text = Utf16ToUtf8(r.payload, 1 + lang);
  else
    t.text.assign(r.payload.begin() + 1 + static_cast<std::ptrdiff_t>(lang), r.payload.end());
  return t;
}

std::optional<TlvPlace> FindNdefTlv(const std::vector<std::uint8_t>& area, std::string& error) {
  std::size_t i = 0;
  while (i < area.size()) {
    const std::uint8_t t = area[i++];
    if (t == kNullTlv) continue;
    if (t == kTerminatorTlv) break;
    if (i >= area.size()) break;
    std::size_t length = area[i++];
    if (length == 0xFF) {
      if (i + 2 > area.size()) break;
      length = static_cast<std::size_t>(area[i]) << 8 | area[i + 1];
      i += 2;
    }
    if (t == kNdefTlv) {
      if (i + length > area.size()) {
        error = "the NDEF TLV runs past the end of the tag's data area";
        return std::nullopt;
      }
      return TlvPlace{i, length};
    }
    i += length;  // lock control, memory control, proprietary: skipped
  }
  error = "no NDEF message on the tag";
  return std::nullopt;
}

Bytes Tlv(const Bytes& message) {
  Bytes t = message.size() < 0xFF ? Bytes{kNdefTlv, static_cast<std::uint8_t>(message.size())}
                                  : Bytes{kNdefTlv, 0xFF, static_cast<std::uint8_t>(message.size() >> 8),
                                          static_cast<std::uint8_t>(message.size())};
  t.reserve(t.size() + message.size() + 1);
  for (std::uint8_t b : message) t.push_back(b);
  t.push_back(kTerminatorTlv);
  return t;
}

}  // namespace cli::ndef
