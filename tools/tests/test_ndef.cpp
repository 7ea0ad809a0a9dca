// The tool's NDEF codec: the NFC Forum's own examples of URI and Text records, messages that are
// refused, and the TLV around a message on a tag.
#include <gtest/gtest.h>

#include "ndef.h"

namespace cli::ndef {
namespace {

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The URI record definition's examples: "http://www.nfc.com" abbreviates to code 0x01 and
// "tel:+35891234567" to 0x05; a URI without a known prefix keeps code 0x00.
TEST(Ndef, UriRecordsAbbreviateTheLongestPrefix) {
  struct Case {
    std::string uri;
    Bytes message;
  } cases[] = {
      {"http://www.nfc.com", Cat({{0xD1, 0x01, 0x08, 'U', 0x01}, Str("nfc.com")})},
      {"tel:+35891234567", Cat({{0xD1, 0x01, 0x0D, 'U', 0x05}, Str("+35891234567")})},
      {"https://example.com/a", Cat({{0xD1, 0x01, 0x0E, 'U', 0x04}, Str("example.com/a")})},
      {"urn:epc:id:sgtin", Cat({{0xD1, 0x01, 0x06, 'U', 0x1E}, Str("sgtin")})},
      {"geo:1,2", Cat({{0xD1, 0x01, 0x08, 'U', 0x00}, Str("geo:1,2")})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build({UriRecord(c.uri)}), c.message) << c.uri;
    std::string error;
    const auto records = Parse(c.message, error);
    ASSERT_TRUE(records) << c.uri << ": " << error;
    EXPECT_EQ(UriOf(records->at(0)), c.uri);
  }
}

// The Text record definition: status byte (bit 7 UTF-16, bits 5-0 the language code's length),
// the code, the text. A UTF-16 text is read with its byte order mark, big-endian without one.
TEST(Ndef, TextRecordsCarryTheirLanguageAndEncoding) {
  const Bytes hello = Cat({{0xD1, 0x01, 0x13, 'T', 0x05}, Str("en-USHello, world!")});
  EXPECT_EQ(Build({*TextRecord("Hello, world!", "en-US")}), hello);
  EXPECT_FALSE(TextRecord("x", "")) << "no language code";
  struct Case {
    Bytes payload;
    std::string lang, text;
  } cases[] = {
      {Cat({{0x02},
            Str("de"),
            Str("gr\xC3\xBC\xC3\x9F"
                "e")}),
       "de",
       "gr\xC3\xBC\xC3\x9F"
       "e"},
      {Cat({{0x82}, Str("fr"), {0x00, 'o', 0x00, 'k'}}), "fr", "ok"},
      {Cat({{0x82}, Str("fr"), {0xFF, 0xFE, 'o', 0x00, 0xE9, 0x00}}), "fr", "o\xC3\xA9"},
      {Cat({{0x82}, Str("ja"), {0xD8, 0x3D, 0xDE, 0x00}}), "ja", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    const auto t = TextOf(Record{kWellKnown, {'T'}, {}, c.payload});
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->lang, c.lang);
    EXPECT_EQ(t->text, c.text);
  }
  EXPECT_FALSE(TextOf(Record{kWellKnown, {'T'}, {}, {0x05, 'e', 'n'}})) << "a language code past the payload";
  EXPECT_FALSE(UriOf(Record{kWellKnown, {'U'}, {}, {0x24, 'x'}})) << "a reserved prefix code";
}

TEST(Ndef, MessagesOfSeveralRecordsLongPayloadsAndIdsRoundTrip) {
  const std::vector<Record> records = {
      UriRecord("https://vorlex.example"),
      Record{kMedia, Str("text/plain"), Str("id1"), Bytes(300, 'x')},
      *TextRecord("last", "en"),
  };
  const Bytes m = Build(records);
  EXPECT_EQ(m[0], 0x91) << "MB, short, well-known";
  std::string error;
  const auto back = Parse(m, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, records);
}

TEST(Ndef, BrokenMessagesAreRefusedWithTheReason) {
  const Bytes uri = Build({UriRecord("http://www.nfc.com")});
  struct Case {
    const char* name;
    Bytes message;
    std::string reason;
  } cases[] = {
      {"empty", {}, "empty"},
      {"no MB", Cat({{0x51}, Bytes(uri.begin() + 1, uri.end())}), "lacks MB"},
      {"no ME", Cat({{0x91}, Bytes(uri.begin() + 1, uri.end())}), "lacks ME"},
      {"payload past the end", Bytes(uri.begin(), uri.end() - 1), "past the end"},
      {"bytes after ME", Cat({uri, {0x00}}), "after the last record"},
      {"chunked", Cat({{0xB1}, Bytes(uri.begin() + 1, uri.end())}), "chunked"},
      {"header cut short", {0xD1, 0x01}, "cut short"},
      {"MB twice", Cat({{0x91}, Bytes(uri.begin() + 1, uri.end()), uri}),
       "MB set on a record after the first"},
      {"empty record with content", {0xD0, 0x00, 0x01, 0x00}, "empty record with content"},
      {"huge long payload length", {0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 'U'}, "past the end"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.message, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// On a tag the message sits in an NDEF TLV; NULL TLVs and other TLVs before it are passed over.
TEST(Ndef, TheNdefTlvIsFoundPastOtherTlvs) {
  const Bytes message = Build({UriRecord("http://www.nfc.com")});
  EXPECT_EQ(Tlv(message), Cat({{0x03, static_cast<uint8_t>(message.size())}, message, {0xFE}}));
  const Bytes big(300, 0xAA);
  const Bytes big_tlv = Tlv(big);
  EXPECT_EQ(Bytes(big_tlv.begin(), big_tlv.begin() + 4), (Bytes{0x03, 0xFF, 0x01, 0x2C}));
  struct Case {
    const char* name;
    Bytes area;
    std::size_t offset, length;  // 0, 0: none
  } cases[] = {
      {"first", Cat({Tlv(message), Bytes(8, 0)}), 2, message.size()},
      {"after NULL and lock control TLVs", Cat({{0x00, 0x00, 0x01, 0x03, 0xA0, 0x10, 0x44}, Tlv(message)}), 9,
       message.size()},
      {"three-byte length", Tlv(big), 4, 300},
      {"terminator first", Cat({{0xFE}, Tlv(message)}), 0, 0},
      {"blank", Bytes(16, 0), 0, 0},
      {"runs past the end", {0x03, 0x20, 0xD1}, 0, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto place = FindNdefTlv(c.area, error);
    if (c.length == 0) {
      EXPECT_FALSE(place) << c.name;
      continue;
    }
    ASSERT_TRUE(place) << c.name << ": " << error;
    EXPECT_EQ(place->value_offset, c.offset) << c.name;
    EXPECT_EQ(place->length, c.length) << c.name;
  }
}

}  // namespace
}  // namespace cli::ndef
