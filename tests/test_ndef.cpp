// The NDEF codec as pure functions: the NFC Forum's own examples and other known encodings, the
// malformed inputs each refused with its reason, buffers never overrun; and the library's codec
// against the emulator's own, each decoding what the other encodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ndef/deck_form.h"
#include "ndef/tag_image.h"
#include "vorlex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An export that writes a caller's buffer, bound to its inputs: (buffer, size, out-length).
using Writing = std::function<int(unsigned char*, unsigned int, unsigned int*)>;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

// Runs a writing export as a careful caller does: asks the room with the buffer it has (`start`,
// nothing or the message so far), then writes into a buffer of exactly the room needed, followed
// by guard bytes that must stay as they were. The result of the call that failed when it was not
// the room.
struct Written {
  int result = RESULT_OK;
  Bytes bytes;
};
Written Write(const Writing& f, const Bytes& start = {}) {
  Bytes buffer = start;
  unsigned int needed = 0;
  int r = f(buffer.empty() ? nullptr : buffer.data(), buffer.size(), &needed);
  if (r == RESULT_OK) return {r, Bytes(buffer.begin(), buffer.begin() + needed)};
  if (!(r == RESULT_BAD_PARAM && needed > start.size())) return {r, {}};
  buffer.resize(needed + kGuardBytes, kGuard);
  unsigned int len = 0;
  r = f(buffer.data(), needed, &len);
  EXPECT_EQ(r, RESULT_OK);
  EXPECT_EQ(len, needed);
  EXPECT_EQ(Bytes(buffer.begin() + needed, buffer.end()), Bytes(kGuardBytes, kGuard))
      << "written past the buffer";
  buffer.resize(len);
  return {r, buffer};
}
Bytes Encoded(const Writing& f, const Bytes& start = {}) {
  Written w = Write(f, start);
  EXPECT_EQ(w.result, RESULT_OK);
  return w.bytes;
}

Writing Uri(const std::string& uri) {
  return [uri](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_EncodeUri(reinterpret_cast<const unsigned char*>(uri.data()), uri.size(), out, size, len);
  };
}
Writing Text(const std::string& text, const std::string& lang, int utf16 = 0) {
  return [=](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_EncodeText(reinterpret_cast<const unsigned char*>(lang.data()), lang.size(),
                           reinterpret_cast<const unsigned char*>(text.data()), text.size(), utf16, out, size,
                           len);
  };
}
Writing Tlv(const Bytes& m) {
  return [m](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_WrapTlv(m.data(), m.size(), out, size, len);
  };
}
Writing Type4(const Bytes& m) {
  return [m](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_WrapType4File(m.data(), m.size(), out, size, len);
  };
}

struct Record {
  int tnf = NDEF_TNF_WELL_KNOWN;
  Bytes type, id, payload;
  bool operator==(const Record&) const = default;
};

Writing Append(const Bytes& so_far, const Record& r) {
  return [=](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_AppendRecord(out, size, so_far.size(), r.tnf, r.type.data(), r.type.size(), r.id.data(),
                             r.id.size(), r.payload.data(), r.payload.size(), len);
  };
}

// A message of these records, appended one at a time into a buffer of exactly the room each needs.
Bytes Message(const std::vector<Record>& records) {
  Bytes m;
  for (const Record& r : records) m = Encoded(Append(m, r), m);
  return m;
}

Record UriRecord(const std::string& uri) { return {NDEF_TNF_WELL_KNOWN, B("U"), {}, Encoded(Uri(uri))}; }
Record TextRecord(const std::string& text, const std::string& lang, int utf16 = 0) {
  return {NDEF_TNF_WELL_KNOWN, B("T"), {}, Encoded(Text(text, lang, utf16))};
}

// The records of a message, walked from its start; the reason of the first refusal, 0 for none.
struct Walk {
  std::vector<Record> records;
  int error = 0;
};
Walk Records(const Bytes& m) {
  Walk w;
  unsigned int at = 0;
  do {
    const unsigned int before = at;
    int tnf = -1;
    unsigned int type_at = 0, type_len = 0, id_at = 0, id_len = 0, payload_at = 0, payload_len = 0;
    unsigned char error = 0;
    const int r = Ndef_NextRecord(m.data(), m.size(), &at, &tnf, &type_at, &type_len, &id_at, &id_len,
                                  &payload_at, &payload_len, &error);
    if (r != RESULT_OK) {
      EXPECT_EQ(r, RESULT_BAD_RESPONSE);
      EXPECT_EQ(at, before) << "Offset moved on a refusal";
      EXPECT_EQ(tnf, -1) << "Tnf written on a refusal";
      w.error = error;
      return w;
    }
    auto part = [&](unsigned int from, unsigned int n) {
      return Bytes(m.begin() + from, m.begin() + from + n);
    };
    w.records.push_back({tnf, part(type_at, type_len), part(id_at, id_len), part(payload_at, payload_len)});
  } while (at < m.size());
  return w;
}

// The URI or the language and text a payload holds, through the library.
struct Decoded {
  int result = RESULT_OK;
  unsigned char error = 0;
  std::string lang, text;
};
Decoded DecodeUri(const Bytes& p) {
  Decoded d;
  Written w = Write([&](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_DecodeUri(p.data(), p.size(), out, size, len, &d.error);
  });
  d.result = w.result;
  d.text = S(w.bytes);
  return d;
}
Decoded DecodeText(const Bytes& p) {
  Decoded d;
  unsigned char lang[63];
  unsigned int lang_len = 0;
  Written w = Write([&](unsigned char* out, unsigned int size, unsigned int* len) {
    return Ndef_DecodeText(p.data(), p.size(), lang, &lang_len, out, size, len, &d.error);
  });
  d.result = w.result;
  d.lang.assign(reinterpret_cast<char*>(lang), d.result == RESULT_OK ? lang_len : 0);
  d.text = S(w.bytes);
  return d;
}

// URI records: the examples of the URI record type ("http://www.nfc.com" is 0x01 "nfc.com",
// "tel:+35891234567" 0x05) and the longest of several matching prefixes.
TEST(NdefCodec, UriPayloadsAbbreviateTheLongestPrefix) {
  const struct {
    std::string uri;
    Bytes payload;
  } cases[] = {
      {"http://www.nfc.com", Cat({{0x01}, B("nfc.com")})},
      {"tel:+35891234567", Cat({{0x05}, B("+35891234567")})},
      {"https://example.com/a", Cat({{0x04}, B("example.com/a")})},
      {"urn:epc:id:sgtin", Cat({{0x1E}, B("sgtin")})},  // not urn: or urn:epc:
      {"ftp://ftp.x", Cat({{0x08}, B("x")})},           // not ftp://
      {"urn:nfc:sn:1", Cat({{0x23}, B("sn:1")})},       // the last code
      {"geo:1,2", Cat({{0x00}, B("geo:1,2")})},         // no prefix known
      {"", {0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(Uri(c.uri)), c.payload) << c.uri;
    const Decoded d = DecodeUri(c.payload);
    EXPECT_EQ(d.result, RESULT_OK) << c.uri;
    EXPECT_EQ(d.text, c.uri);
  }
  for (const auto& [payload, error] : std::vector<std::pair<Bytes, int>>{{{}, NDEF_ERROR_EMPTY_PAYLOAD},
                                                                         {{0x24, 'x'}, NDEF_ERROR_URI_PREFIX},
                                                                         {{0xFF}, NDEF_ERROR_URI_PREFIX}}) {
    const Decoded d = DecodeUri(payload);
    EXPECT_EQ(d.result, RESULT_BAD_RESPONSE);
    EXPECT_EQ(d.error, error);
  }
}

// Text records: status byte (bit 7 UTF-16, bits 5-0 the language code's length), the code, the text.
TEST(NdefCodec, TextPayloadsCarryTheirLanguageAndEncoding) {
  const std::string gruesse =
                        "gr\xC3\xBC\xC3\x9F"
                        "e",
                    grin = "\xF0\x9F\x98\x80";
  const struct {
    std::string text, lang;
    int utf16;
    Bytes payload;
  } encodings[] = {
      {"Hello, world!", "en-US", 0, Cat({{0x05}, B("en-USHello, world!")})},
      {gruesse, "de", 0, Cat({{0x02}, B("de"), B(gruesse)})},
      {"", "en", 0, Cat({{0x02}, B("en")})},
      {"ok", "fr", 1, Cat({{0x82}, B("fr"), {0x00, 'o', 0x00, 'k'}})},
      {gruesse, "de", 1, Cat({{0x82}, B("de"), {0, 'g', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e'}})},
      {grin, "ja", 1, Cat({{0x82}, B("ja"), {0xD8, 0x3D, 0xDE, 0x00}})},
      {"x", std::string(63, 'a'), 0, Cat({{0x3F}, B(std::string(63, 'a')), B("x")})},
  };
  for (const auto& c : encodings) {
    EXPECT_EQ(Encoded(Text(c.text, c.lang, c.utf16)), c.payload) << c.text;
    const Decoded d = DecodeText(c.payload);
    EXPECT_EQ(d.result, RESULT_OK);
    EXPECT_EQ(d.lang, c.lang);
    EXPECT_EQ(d.text, c.text);
  }
  // Only read: byte order marks, and what is no character replaced rather than refused.
  const struct {
    Bytes payload;
    std::string text;
  } readings[] = {
      {Cat({{0x82}, B("fr"), {0xFF, 0xFE, 'o', 0x00, 0xE9, 0x00}}), "o\xC3\xA9"},
      {Cat({{0x82}, B("fr"), {0xFE, 0xFF, 0x00, 'o'}}), "o"},
      {Cat({{0x82}, B("fr"), {0xD8, 0x3D, 0x00, 'o'}}), "\xEF\xBF\xBDo"},  // a high surrogate alone
      {Cat({{0x82}, B("fr"), {0xDE, 0x00}}), "\xEF\xBF\xBD"},              // a low surrogate alone
      {Cat({{0x82}, B("fr"), {0x00, 'o', 0x00}}), "o\xEF\xBF\xBD"},        // an odd byte at the end
      {Cat({{0xC2}, B("fr"), {0x00, 'o'}}), "o"},                          // bit 6 reserved, ignored
  };
  for (const auto& c : readings) EXPECT_EQ(DecodeText(c.payload).text, c.text);
  for (const auto& [payload, error] : std::vector<std::pair<Bytes, int>>{
           {{}, NDEF_ERROR_EMPTY_PAYLOAD}, {{0x05, 'e', 'n'}, NDEF_ERROR_LANGUAGE_CUT}}) {
    const Decoded d = DecodeText(payload);
    EXPECT_EQ(d.result, RESULT_BAD_RESPONSE);
    EXPECT_EQ(d.error, error);
  }
}

TEST(NdefCodec, TextRefusesALanguageOrUtf8ItCannotCarry) {
  const struct {
    const char* why;
    std::string text, lang;
    int utf16;
  } cases[] = {
      {"no language code", "x", "", 0},         {"a code of 64 bytes", "x", std::string(64, 'a'), 0},
      {"a space in the code", "x", "en US", 0}, {"a byte past ASCII in the code", "x", "d\xC3\xA9", 0},
      {"a cut sequence", "\xC3", "en", 1},      {"an overlong form", "\xC0\x80", "en", 1},
      {"a surrogate", "\xED\xA0\x80", "en", 1}, {"past U+10FFFF", "\xF4\x90\x80\x80", "en", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Write(Text(c.text, c.lang, c.utf16)).result, RESULT_BAD_PARAM) << c.why;
  EXPECT_EQ(Encoded(Text("\xC3", "en")), Cat({{0x02}, B("en"), {0xC3}})) << "UTF-8 is written as it is given";
}

// Messages: MB on the first record, ME on the last, SR below 256 payload bytes, IL with an ID.
TEST(NdefCodec, MessagesOfShortAndLongRecordsWalkBack) {
  EXPECT_EQ(Message({UriRecord("http://www.nfc.com")}), Cat({{0xD1, 0x01, 0x08, 'U', 0x01}, B("nfc.com")}));
  EXPECT_EQ(Message({{NDEF_TNF_EMPTY, {}, {}, {}}}), (Bytes{0xD0, 0x00, 0x00}));
  EXPECT_EQ(Message({UriRecord("tel:1"), TextRecord("hi", "en")}),
            Cat({{0x91, 0x01, 0x02, 'U', 0x05, '1'}, {0x51, 0x01, 0x05, 'T', 0x02}, B("enhi")}));
  const Bytes long_payload(300, 'x');
  EXPECT_EQ(Message({{NDEF_TNF_MEDIA, B("a/b"), B("id"), long_payload}}),
            Cat({{0xCA, 0x03, 0x00, 0x00, 0x01, 0x2C, 0x02}, B("a/b"), B("id"), long_payload}));
  const std::vector<Record> records = {
      UriRecord("https://vorlex.example"),
      {NDEF_TNF_MEDIA, B("text/plain"), B("id1"), long_payload},
      {NDEF_TNF_EXTERNAL, B("example.com:t"), {}, Bytes(255, 'y')},  // the longest short record
      {NDEF_TNF_UNKNOWN, {}, B("z"), {}},
      TextRecord("last", "en"),
  };
  const Bytes m = Message(records);
  EXPECT_EQ(m[0], 0x91) << "MB, SR, well-known";
  const Walk w = Records(m);
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(w.records, records);
}

TEST(NdefCodec, MalformedMessagesAreRefusedWithTheirReason) {
  const Bytes uri = Message({UriRecord("http://www.nfc.com")});
  const Bytes tail(uri.begin() + 1, uri.end());
  const struct {
    const char* name;
    Bytes message;
    int error;
    size_t records_before;
  } cases[] = {
      {"empty", {}, NDEF_ERROR_EMPTY_MESSAGE, 0},
      {"no MB", Cat({{0x51}, tail}), NDEF_ERROR_NO_MB, 0},
      {"no ME", Cat({{0x91}, tail}), NDEF_ERROR_NO_ME, 0},
      {"MB twice", Cat({{0x91}, tail, uri}), NDEF_ERROR_MB_AGAIN, 1},
      {"bytes after ME", Cat({uri, {0x00}}), NDEF_ERROR_AFTER_ME, 0},
      {"chunked", Cat({{0xB1}, tail}), NDEF_ERROR_CHUNKED, 0},
      {"unchanged outside a chunk", Cat({{0x91}, tail, {0x56, 0x00, 0x00}}), NDEF_ERROR_TNF, 1},
      {"reserved type name format", {0xD7, 0x00, 0x00}, NDEF_ERROR_TNF, 0},
      {"header cut in the type length", {0xD1}, NDEF_ERROR_HEADER_CUT, 0},
      {"header cut in the payload length", {0xC1, 0x01, 0x00, 0x00}, NDEF_ERROR_HEADER_CUT, 0},
      {"header cut before the ID length", {0xD9, 0x01, 0x01}, NDEF_ERROR_HEADER_CUT, 0},
      {"payload past the end", Bytes(uri.begin(), uri.end() - 1), NDEF_ERROR_RECORD_CUT, 0},
      {"ID length past the end", {0xD9, 0x01, 0x01, 0x05, 'U', 0x00}, NDEF_ERROR_RECORD_CUT, 0},
      {"type length past the end", {0xD1, 0x09, 0x00, 'U'}, NDEF_ERROR_RECORD_CUT, 0},
      {"a 4-byte length of 4 GiB", {0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 'U'}, NDEF_ERROR_RECORD_CUT, 0},
      {"empty record with content", {0xD0, 0x00, 0x01, 0x00}, NDEF_ERROR_EMPTY_RECORD, 0},
  };
  for (const auto& c : cases) {
    const Walk w = Records(c.message);
    EXPECT_EQ(w.error, c.error) << c.name;
    EXPECT_EQ(w.records.size(), c.records_before) << c.name;
    EXPECT_NE(std::string(GetStatusText(VORLEX_FAMILY_NDEF, c.error)).find("unknown"), 0u) << c.name;
  }
}

TEST(NdefCodec, AppendRefusesWhatNoRecordOrMessageCarries) {
  const Bytes m = Message({UriRecord("tel:1")});
  const Bytes type(256, 't');
  const uint8_t x = 'x';
  const struct {
    const char* name;
    Bytes so_far;
    int tnf;
    unsigned int type_len, id_len, payload_len;
  } cases[] = {
      {"unchanged outside a chunk", {}, NDEF_TNF_UNCHANGED, 0, 0, 0},
      {"reserved type name format", {}, 7, 0, 0, 0},
      {"negative type name format", {}, -1, 0, 0, 0},
      {"an empty record with a payload", {}, NDEF_TNF_EMPTY, 0, 0, 1},
      {"a type over 255 bytes", {}, NDEF_TNF_MEDIA, 256, 0, 0},
      {"an ID over 255 bytes", {}, NDEF_TNF_MEDIA, 1, 256, 0},
      {"after bytes that are no message", {0x01, 0x02, 0x03}, NDEF_TNF_MEDIA, 1, 0, 0},
      {"after a message cut short", Bytes(m.begin(), m.end() - 1), NDEF_TNF_MEDIA, 1, 0, 0},
  };
  for (const auto& c : cases) {
    Bytes buffer = c.so_far;
    buffer.resize(1024, kGuard);
    const Bytes before = buffer;
    unsigned int len = 7;
    EXPECT_EQ(Ndef_AppendRecord(buffer.data(), buffer.size(), c.so_far.size(), c.tnf, type.data(), c.type_len,
                                type.data(), c.id_len, &x, c.payload_len, &len),
              RESULT_BAD_PARAM)
        << c.name;
    EXPECT_EQ(len, 7u) << c.name;
    EXPECT_EQ(buffer, before) << c.name;
  }
  unsigned int len = 0;
  Bytes buffer = m;
  EXPECT_EQ(Ndef_AppendRecord(buffer.data(), 2, 3, NDEF_TNF_MEDIA, &x, 1, nullptr, 0, nullptr, 0, &len),
            RESULT_BAD_PARAM)
      << "a message longer than its buffer";
}

// On Type 2 and Type 5 tags the message sits in an NDEF TLV: its length in one byte below 255,
// else FF and two bytes; then the terminator.
TEST(NdefCodec, TlvLengthsTakeOneOrThreeBytes) {
  const Bytes m = Message({UriRecord("http://www.nfc.com")});
  EXPECT_EQ(Encoded(Tlv(m)), Cat({{0x03, static_cast<uint8_t>(m.size())}, m, {0xFE}}));
  EXPECT_EQ(Encoded(Tlv({})), (Bytes{0x03, 0x00, 0xFE}));
  const struct {
    size_t length;
    Bytes head;
  } lengths[] = {{254, {0x03, 0xFE}},
                 {255, {0x03, 0xFF, 0x00, 0xFF}},
                 {300, {0x03, 0xFF, 0x01, 0x2C}},
                 {65534, {0x03, 0xFF, 0xFF, 0xFE}}};
  for (const auto& c : lengths) {
    const Bytes area = Encoded(Tlv(Bytes(c.length, 0xAA)));
    EXPECT_EQ(Bytes(area.begin(), area.begin() + c.head.size()), c.head) << c.length;
    EXPECT_EQ(area.size(), c.head.size() + c.length + 1) << c.length;
    EXPECT_EQ(area.back(), 0xFE);
  }
  EXPECT_EQ(Write(Tlv(Bytes(65535, 0xAA))).result, RESULT_BAD_PARAM);
}

TEST(NdefCodec, TheNdefTlvIsFoundPastOtherTlvsOrRefused) {
  const Bytes m = Message({UriRecord("http://www.nfc.com")});
  const Bytes tlv = Encoded(Tlv(m));
  const Bytes big(300, 0xAA);
  const struct {
    const char* name;
    Bytes area;
    unsigned int at, length;
    int error;  // 0: found at `at`, `length` bytes
  } cases[] = {
      {"first", Cat({tlv, Bytes(8, 0)}), 2, static_cast<unsigned>(m.size()), 0},
      {"after NULL, lock and memory control TLVs",
       Cat({{0x00, 0x01, 0x03, 0xA0, 0x10, 0x44, 0x02, 0x03, 0, 0, 0}, tlv}), 13,
       static_cast<unsigned>(m.size()), 0},
      {"after a TLV with a three-byte length", Cat({{0xFD, 0xFF, 0x00, 0x02, 0x11, 0x22}, tlv}), 8,
       static_cast<unsigned>(m.size()), 0},
      {"a three-byte length", Encoded(Tlv(big)), 4, 300, 0},
      {"empty, filling the area", {0x03, 0x00}, 2, 0, 0},
      {"the message filling the area, no terminator", Cat({{0x03, static_cast<uint8_t>(m.size())}, m}), 2,
       static_cast<unsigned>(m.size()), 0},
      {"nothing", {}, 0, 0, NDEF_ERROR_NO_NDEF_TLV},
      {"blank", Bytes(16, 0), 0, 0, NDEF_ERROR_NO_NDEF_TLV},
      {"terminator first", Cat({{0xFE}, tlv}), 0, 0, NDEF_ERROR_NO_NDEF_TLV},
      {"other TLVs and no terminator", {0x01, 0x03, 0xA0, 0x10, 0x44, 0x00}, 0, 0, NDEF_ERROR_NO_NDEF_TLV},
      {"the NDEF TLV past the end", {0x03, 0x20, 0xD1}, 0, 0, NDEF_ERROR_NDEF_TLV_CUT},
      {"the NDEF TLV without its length", {0x00, 0x03}, 0, 0, NDEF_ERROR_NDEF_TLV_CUT},
      {"a three-byte length that does not fit", {0x03, 0xFF, 0x01}, 0, 0, NDEF_ERROR_NDEF_TLV_CUT},
      {"a three-byte length past the end", {0x03, 0xFF, 0x01, 0x00, 0xD1}, 0, 0, NDEF_ERROR_NDEF_TLV_CUT},
      {"a lock control TLV past the end", {0x01, 0x10, 0x00}, 0, 0, NDEF_ERROR_TLV_CUT},
      {"a memory control TLV without its length", {0x02}, 0, 0, NDEF_ERROR_TLV_CUT},
  };
  for (const auto& c : cases) {
    unsigned int at = 99, length = 99;
    unsigned char error = 0;
    const int r = Ndef_FindTlv(c.area.data(), c.area.size(), &at, &length, &error);
    if (c.error == 0) {
      EXPECT_EQ(r, RESULT_OK) << c.name;
      EXPECT_EQ(at, c.at) << c.name;
      EXPECT_EQ(length, c.length) << c.name;
    } else {
      EXPECT_EQ(r, RESULT_BAD_RESPONSE) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(at + length, 198u) << c.name << ": written on a refusal";
    }
  }
}

// A Type 4 tag's NDEF file: NLEN, the message's length in two bytes, then the message.
TEST(NdefCodec, Type4FilesStartWithTheMessageLength) {
  const Bytes m = Message({UriRecord("http://www.nfc.com")});
  EXPECT_EQ(Encoded(Type4(m)), Cat({{0x00, static_cast<uint8_t>(m.size())}, m}));
  EXPECT_EQ(Encoded(Type4({})), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Encoded(Type4(Bytes(0xFFFD, 1))).size(), 0xFFFFu);
  EXPECT_EQ(Write(Type4(Bytes(0xFFFE, 1))).result, RESULT_BAD_PARAM);
  const struct {
    Bytes file;
    unsigned int length;
    int error;
  } cases[] = {
      {Cat({{0x00, static_cast<uint8_t>(m.size())}, m, Bytes(20, 0)}), static_cast<unsigned>(m.size()), 0},
      {{0x00, 0x00}, 0, 0},
      {{0x01, 0x00, 0xD1}, 0, NDEF_ERROR_NLEN_CUT},
      {{0x00}, 0, NDEF_ERROR_NLEN_CUT},
      {{}, 0, NDEF_ERROR_NLEN_CUT},
  };
  for (const auto& c : cases) {
    unsigned int at = 0, length = 0;
    unsigned char error = 0;
    const int r = Ndef_ReadType4File(c.file.data(), c.file.size(), &at, &length, &error);
    EXPECT_EQ(r, c.error == 0 ? RESULT_OK : RESULT_BAD_RESPONSE);
    EXPECT_EQ(error, c.error);
    if (r == RESULT_OK) {
      EXPECT_EQ(at, 2u);
      EXPECT_EQ(length, c.length);
    }
  }
}

// Every writer given one byte too few names the room it needs and leaves the buffer as it was.
TEST(NdefCodec, ABufferOneByteShortIsLeftAsItWas) {
  const Bytes m = Message({UriRecord("https://vorlex.example"), TextRecord("t", "en")});
  const Bytes uri_payload = Encoded(Uri("https://vorlex.example"));
  const Bytes text_payload = Encoded(Text("\xC3\xA9t\xC3\xA9", "fr", 1));
  unsigned char lang[63];
  unsigned int lang_len = 0;
  const struct {
    const char* name;
    Writing f;
  } writers[] = {
      {"Ndef_EncodeUri", Uri("https://vorlex.example")},
      {"Ndef_EncodeText", Text("\xC3\xA9t\xC3\xA9", "fr", 1)},
      {"Ndef_WrapTlv", Tlv(Bytes(300, 1))},
      {"Ndef_WrapType4File", Type4(m)},
      {"Ndef_AppendRecord", Append(m, {NDEF_TNF_MEDIA, B("a/b"), {}, m})},
      {"Ndef_DecodeUri",
       [&](unsigned char* out, unsigned int size, unsigned int* len) {
         return Ndef_DecodeUri(uri_payload.data(), uri_payload.size(), out, size, len, nullptr);
       }},
      {"Ndef_DecodeText",
       [&](unsigned char* out, unsigned int size, unsigned int* len) {
         return Ndef_DecodeText(text_payload.data(), text_payload.size(), lang, &lang_len, out, size, len,
                                nullptr);
       }},
  };
  for (const auto& w : writers) {
    const bool appending = std::string(w.name) == "Ndef_AppendRecord";
    const Bytes whole = Encoded(w.f, appending ? m : Bytes{});
    ASSERT_FALSE(whole.empty()) << w.name;
    Bytes buffer(whole.size() - 1, kGuard);
    if (appending) std::copy(m.begin(), m.end(), buffer.begin());
    const Bytes before = buffer;
    unsigned int len = 0;
    EXPECT_EQ(w.f(buffer.data(), buffer.size(), &len), RESULT_BAD_PARAM) << w.name;
    EXPECT_EQ(len, whole.size()) << w.name;
    EXPECT_EQ(buffer, before) << w.name;
  }
}

TEST(NdefCodec, NullPointersAreRefused) {
  unsigned int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
  int tnf = 0;
  unsigned char out[8], lang[63];
  const unsigned char in[4] = {0xD1, 0x01, 0x00, 'U'};
  EXPECT_EQ(Ndef_EncodeUri(nullptr, 3, out, sizeof out, &a), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_EncodeUri(in, 3, out, sizeof out, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_EncodeUri(in, 3, nullptr, sizeof out, &a), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_EncodeText(nullptr, 2, in, 1, 0, out, sizeof out, &a), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_DecodeText(in, 4, nullptr, &a, out, sizeof out, &b, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_DecodeText(in, 4, lang, nullptr, out, sizeof out, &b, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_NextRecord(nullptr, 4, &a, &tnf, &b, &c, &d, &e, &f, &g, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_NextRecord(in, 4, &a, &tnf, &b, &c, nullptr, &e, &f, &g, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_FindTlv(nullptr, 1, &a, &b, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(Ndef_ReadType4File(in, 4, nullptr, &b, nullptr), RESULT_BAD_PARAM);
  // A walk past its end is the caller's mistake, not the message's.
  a = 4;
  EXPECT_EQ(Ndef_NextRecord(in, 4, &a, &tnf, &b, &c, &d, &e, &f, &g, nullptr), RESULT_BAD_PARAM);
  // Nothing to read needs no pointer.
  EXPECT_EQ(Ndef_EncodeUri(nullptr, 0, out, sizeof out, &a), RESULT_OK);
  EXPECT_EQ(a, 1u);
}

// The library's codec against the emulator's: what one writes, the other reads, both ways.

// A message in the deck's form through the library.
Bytes LibraryMessage(const json& deck) {
  std::vector<Record> records;
  for (const json& r : deck)
    records.push_back(r.contains("uri") ? UriRecord(r["uri"])
                                        : TextRecord(r["text"], r["lang"], r.value("utf16", 0)));
  return Message(records);
}
json LibraryDeck(const Bytes& m) {
  const Walk w = Records(m);
  EXPECT_EQ(w.error, 0);
  json deck = json::array();
  for (const Record& r : w.records) {
    EXPECT_EQ(r.tnf, NDEF_TNF_WELL_KNOWN);
    if (r.type == B("U")) {
      deck.push_back({{"uri", DecodeUri(r.payload).text}});
    } else {
      const Decoded d = DecodeText(r.payload);
      deck.push_back({{"text", d.text}, {"lang", d.lang}});
    }
  }
  return deck;
}

const json kDecks[] = {
    json::parse(R"([{"uri": "https://vorlex.example/ul"}])"),
    json::parse(R"([{"uri": "tel:+123"}, {"text": "zwei", "lang": "de"}])"),
    json::parse(R"([{"text": "gr\u00fc\u00dfe \ud83d\ude00", "lang": "de-CH"}])"),
    json::parse(R"([{"uri": "urn:epc:id:sgtin:1"}, {"uri": "geo:1,2"}, {"text": "", "lang": "en"}])"),
    // Over 255 bytes: the TLV's three-byte length.
    json::array(
        {{{"text", std::string(200, 'a')}, {"lang", "en"}}, {{"uri", "https://" + std::string(150, 'b')}}}),
};

TEST(NdefAgainstEmulator, EachReadsTheMessagesTheOtherWrites) {
  for (const json& deck : kDecks) {
    const Bytes emulator = vorlex::sim::ndef::MessageFromDeck(deck);
    const Bytes library = LibraryMessage(deck);
    EXPECT_EQ(library, emulator) << deck;
    EXPECT_EQ(LibraryDeck(emulator), deck);
    EXPECT_EQ(vorlex::sim::ndef::DeckFromMessage(library), deck);
  }
  // UTF-16, which the emulator's decks do not write, it reads.
  const json utf16 = json::parse(R"([{"text": "gr\u00fc\u00dfe \ud83d\ude00", "lang": "de", "utf16": 1}])");
  EXPECT_EQ(vorlex::sim::ndef::DeckFromMessage(LibraryMessage(utf16)),
            json::parse(R"([{"text": "gr\u00fc\u00dfe \ud83d\ude00", "lang": "de"}])"));
}

TEST(NdefAgainstEmulator, EachFindsTheMessageInTheOthersTagMemory) {
  for (const json& deck : kDecks) {
    const Bytes message = vorlex::sim::ndef::MessageFromDeck(deck);
    // Type 2 from page 3: the capability container, then the data area.
    const Bytes type2 = vorlex::sim::ndef::Type2Image(message, 512);
    // Type 5 on 4- and 8-byte blocks: a 4- or 8-byte capability container in block 0.
    const Bytes type5_4 = vorlex::sim::ndef::Type5Image(message, 1024, 4);
    const Bytes type5_8 = vorlex::sim::ndef::Type5Image(message, 1024, 8);
    for (const Bytes& area :
         {Bytes(type2.begin() + 4, type2.end()), Bytes(type5_4.begin() + 4, type5_4.end()),
          Bytes(type5_8.begin() + 8, type5_8.end())}) {
      unsigned int at = 0, length = 0;
      ASSERT_EQ(Ndef_FindTlv(area.data(), area.size(), &at, &length, nullptr), RESULT_OK) << deck;
      EXPECT_EQ(Bytes(area.begin() + at, area.begin() + at + length), message) << deck;
    }
    Bytes area = Encoded(Tlv(message));
    area.resize(area.size() + 8, 0x00);
    EXPECT_EQ(vorlex::sim::ndef::MessageInArea(area), message) << deck;
  }
}

}  // namespace
