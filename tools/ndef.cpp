#include "ndef.h"

#include "vorlex.h"

namespace cli::ndef {

namespace {

const unsigned char* In(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs one of the library's writers twice: first for the room it needs, then into that room.
// Nothing when it refuses for any other reason.
template <class F>
std::optional<Bytes> Sized(F write) {
  unsigned int needed = 0;
  int r = write(nullptr, 0, &needed);
  if (r == RESULT_OK) return Bytes{};
  if (r != RESULT_BAD_PARAM || needed == 0) return std::nullopt;
  Bytes out(needed);
  unsigned int len = 0;
  if (write(out.data(), needed, &len) != RESULT_OK) return std::nullopt;
  out.resize(len);
  return out;
}

bool IsType(const Record& r, char t) { return r.tnf == kWellKnown && r.type.size() == 1 && r.type[0] == t; }

std::string Reason(unsigned char error) { return GetStatusText(VORLEX_FAMILY_NDEF, error); }

}  // namespace

std::optional<std::vector<Record>> Parse(const Bytes& m, std::string& error) {
  std::vector<Record> records;
  unsigned int at = 0;
  do {
    int tnf = 0;
    unsigned int type_at = 0, type_len = 0, id_at = 0, id_len = 0, payload_at = 0, payload_len = 0;
    unsigned char e = 0;
    if (Ndef_NextRecord(m.data(), static_cast<unsigned int>(m.size()), &at, &tnf, &type_at, &type_len, &id_at,
                        &id_len, &payload_at, &payload_len, &e) != RESULT_OK) {
      error = m.empty() ? Reason(e) : "record " + std::to_string(records.size()) + ": " + Reason(e);
      return std::nullopt;
    }
    auto part = [&](unsigned int from, unsigned int n) {
      return Bytes(m.begin() + from, m.begin() + from + n);
    };
    records.push_back(Record{static_cast<std::uint8_t>(tnf), part(type_at, type_len), part(id_at, id_len),
                             part(payload_at, payload_len)});
  } while (at < m.size());
  return records;
}

Bytes Build(const std::vector<Record>& records) {
  Bytes m;
  for (const Record& r : records) {
    const auto so_far = static_cast<unsigned int>(m.size());
    const auto append = [&](unsigned char* out, unsigned int size, unsigned int* len) {
      return Ndef_AppendRecord(out, size, so_far, r.tnf, r.type.data(),
                               static_cast<unsigned int>(r.type.size()), r.id.data(),
                               static_cast<unsigned int>(r.id.size()), r.payload.data(),
                               static_cast<unsigned int>(r.payload.size()), len);
    };
    unsigned int needed = 0;
    if (append(m.data(), so_far, &needed) != RESULT_BAD_PARAM || needed <= so_far) return {};
    m.resize(needed);
    if (append(m.data(), needed, &needed) != RESULT_OK) return {};
  }
  return m;
}

Record UriRecord(const std::string& uri) {
  return Record{kWellKnown, {'U'}, {}, *Sized([&](unsigned char* out, unsigned int size, unsigned int* len) {
                  return Ndef_EncodeUri(In(uri), static_cast<unsigned int>(uri.size()), out, size, len);
                })};
}

std::optional<Record> TextRecord(const std::string& text, const std::string& lang) {
  const auto payload = Sized([&](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_EncodeText(In(lang), static_cast<unsigned int>(lang.size()), In(text),
                           static_cast<unsigned int>(text.size()), 0, out, size, len);
  });
  if (!payload) return std::nullopt;
  return Record{kWellKnown, {'T'}, {}, *payload};
}

std::optional<std::string> UriOf(const Record& r) {
  if (!IsType(r, 'U')) return std::nullopt;
  const auto uri = Sized([&](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_DecodeUri(r.payload.data(), static_cast<unsigned int>(r.payload.size()), out, size, len,
                          nullptr);
  });
  if (!uri) return std::nullopt;
  return std::string(uri->begin(), uri->end());
}

std::optional<Text> TextOf(const Record& r) {
  if (!IsType(r, 'T')) return std::nullopt;
  unsigned char lang[63];
  unsigned int lang_len = 0;
  const auto text = Sized([&](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_DecodeText(r.payload.data(), static_cast<unsigned int>(r.payload.size()), lang, &lang_len,
                           out, size, len, nullptr);
  });
  if (!text) return std::nullopt;
  return Text{std::string(lang, lang + lang_len), std::string(text->begin(), text->end())};
}

std::optional<TlvPlace> FindNdefTlv(const std::vector<std::uint8_t>& area, std::string& error) {
  unsigned int at = 0, length = 0;
  unsigned char e = 0;
  if (Ndef_FindTlv(area.data(), static_cast<unsigned int>(area.size()), &at, &length, &e) != RESULT_OK) {
    error = Reason(e);
    return std::nullopt;
  }
  return TlvPlace{at, length};
}

Bytes Tlv(const Bytes& message) {
  return Sized([&](unsigned char* out, unsigned int size, unsigned int* len) {
           return Ndef_WrapTlv(message.data(), static_cast<unsigned int>(message.size()), out, size, len);
         })
      .value_or(Bytes{});
}

}  // namespace cli::ndef
