// ndef-read and ndef-write on an ISO15693 tag formatted as an NFC Forum Type 5 tag: the capability
// container in block 0, the NDEF TLV from block 1, through the library's NDEF codec.
#include "ndef_commands.h"

#include <string>
#include <vector>

#include "card_json.h"
#include "commands.h"
#include "vorlex.h"

namespace vorlexd {

namespace {

using nlohmann::json;

constexpr int kTagRefused = 0x0F, kBlockSizeRefused = 0x04;
constexpr unsigned int kMaxArea = 2048;

struct Tag {
  const ReaderLink& link;
  std::vector<unsigned char> uid;  // wire order
  int state = 0;                   // 0: 4-byte blocks, 4: 8-byte blocks (UID sent either way)
  int block_size = 4;
};

// One block; the tag's block size is learnt from the first read (a tag of the other size refuses it).
std::vector<unsigned char> ReadBlock(Tag& tag, int block) {
  for (;;) {
    unsigned char adr = tag.link.address, state = static_cast<unsigned char>(tag.state), security = 0,
                  data[8], error = 0;
    const int r =
        ReadSingleBlock(&adr, &state, tag.uid.data(), block, &security, data, &error, tag.link.port);
    if (r == kBlockSizeRefused && tag.state == 0 && block == 0) {
      tag.state = 4;
      tag.block_size = 8;
      continue;
    }
    if (r == kTagRefused)
      throw CommandError("card-error",
                         std::string("the tag refused: ") + GetStatusText(VORLEX_FAMILY_ISO15693, error), r);
    if (r != RESULT_OK) throw CommandError("failed", std::string("ReadSingleBlock: ") + GetResultText(r), r);
    return std::vector<unsigned char>(data, data + tag.block_size);
  }
}

// The data area's size in bytes, from the capability container.
unsigned int AreaSize(Tag& tag) {
  const std::vector<unsigned char> cc = ReadBlock(tag, 0);
  if (cc[0] != 0xE1 && cc[0] != 0xE2)
    throw CommandError("card-error", "the tag holds no NDEF capability container");
  const unsigned int size = cc[2] != 0 ? cc[2] * 8u : tag.block_size == 8 ? (cc[6] << 8 | cc[7]) * 8u : 0;
  if (size == 0) throw CommandError("card-error", "the tag's capability container gives no data area");
  return std::min(size, kMaxArea);
}

void Prepare(Tag& tag) {
  unsigned char adr = tag.link.address;
  const int r = ChangeTo15693(&adr, tag.link.port);
  if (r != RESULT_OK) throw CommandError("failed", std::string("ChangeTo15693: ") + GetResultText(r), r);
}

std::string Text(const unsigned char* p, unsigned int n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

json Records(const std::vector<unsigned char>& message) {
  json records = json::array();
  const auto n = static_cast<unsigned int>(message.size());
  for (unsigned int offset = 0; offset < n;) {
    int tnf = 0;
    unsigned int type_at = 0, type_len = 0, id_at = 0, id_len = 0, at = 0, len = 0;
    unsigned char error = 0;
    if (Ndef_NextRecord(message.data(), n, &offset, &tnf, &type_at, &type_len, &id_at, &id_len, &at, &len,
                        &error) != RESULT_OK)
      throw CommandError("card-error", std::string("the tag's NDEF message is malformed: ") +
                                           GetStatusText(VORLEX_FAMILY_NDEF, error));
    const std::string type = Text(message.data() + type_at, type_len);
    std::vector<unsigned char> out(3 * len + 64);
    unsigned int out_len = 0;
    if (tnf == NDEF_TNF_WELL_KNOWN && type == "U" &&
        Ndef_DecodeUri(message.data() + at, len, out.data(), static_cast<unsigned int>(out.size()), &out_len,
                       &error) == RESULT_OK) {
      records.push_back({{"uri", Text(out.data(), out_len)}});
      continue;
    }
    unsigned char lang[63];
    unsigned int lang_len = 0;
    if (tnf == NDEF_TNF_WELL_KNOWN && type == "T" &&
        Ndef_DecodeText(message.data() + at, len, lang, &lang_len, out.data(),
                        static_cast<unsigned int>(out.size()), &out_len, &error) == RESULT_OK) {
      records.push_back({{"text", Text(out.data(), out_len)}, {"lang", Text(lang, lang_len)}});
      continue;
    }
    records.push_back({{"tnf", tnf},
                       {"type", HexText(message.data() + type_at, type_len)},
                       {"payload", HexText(message.data() + at, len)}});
  }
  return records;
}

// The message of the request's records: [{"uri": ...} | {"text": ..., "lang": ...}].
std::vector<unsigned char> Message(const json& request) {
  const auto it = request.find("records");
  if (it == request.end() || !it->is_array() || it->empty() || it->size() > 16)
    throw CommandError("bad-request", "\"records\" must be a list of 1-16 records");
  std::vector<unsigned char> message(kMaxArea);
  unsigned int length = 0;
  for (const json& r : *it) {
    std::vector<unsigned char> payload(kMaxArea);
    unsigned int payload_len = 0;
    int rc;
    const char* type;  // a well-known type of one letter
    if (r.is_object() && r.contains("uri") && r["uri"].is_string() && r.size() == 1) {
      const std::string uri = r["uri"];
      rc = Ndef_EncodeUri(reinterpret_cast<const unsigned char*>(uri.data()),
                          static_cast<unsigned int>(uri.size()), payload.data(), kMaxArea, &payload_len);
      type = "U";
    } else if (r.is_object() && r.contains("text") && r["text"].is_string() &&
               (!r.contains("lang") || r["lang"].is_string()) && r.size() <= 2) {
      const std::string text = r["text"], lang = r.value("lang", "en");
      rc = Ndef_EncodeText(reinterpret_cast<const unsigned char*>(lang.data()),
                           static_cast<unsigned int>(lang.size()),
                           reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<unsigned int>(text.size()), 0, payload.data(), kMaxArea, &payload_len);
      type = "T";
    } else {
      throw CommandError("bad-request", "a record is {\"uri\": ...} or {\"text\": ..., \"lang\": ...}");
    }
    if (rc != RESULT_OK)
      throw CommandError("bad-request", "a record cannot be encoded (too long, or a bad language code)");
    if (Ndef_AppendRecord(message.data(), kMaxArea, length, NDEF_TNF_WELL_KNOWN,
                          reinterpret_cast<const unsigned char*>(type), 1, nullptr, 0, payload.data(),
                          payload_len, &length) != RESULT_OK)
      throw CommandError("bad-request", "the records do not fit a message");
  }
  message.resize(length);
  return message;
}

}  // namespace

json NdefRead(const ReaderLink& link, const std::vector<unsigned char>& uid) {
  Tag tag{link, uid};
  Prepare(tag);
  const unsigned int size = AreaSize(tag);
  std::vector<unsigned char> area;
  for (int block = 1; area.size() < size; ++block) {
    const std::vector<unsigned char> b = ReadBlock(tag, block);
    area.insert(area.end(), b.begin(), b.end());
    unsigned int at = 0, length = 0;
    unsigned char error = 0;
    if (Ndef_FindTlv(area.data(), static_cast<unsigned int>(area.size()), &at, &length, &error) ==
        RESULT_OK) {
      const std::vector<unsigned char> message(area.begin() + at, area.begin() + at + length);
      return {
          {"ok", true}, {"message", HexText(message.data(), message.size())}, {"records", Records(message)}};
    }
  }
  throw CommandError("card-error", "the tag holds no NDEF message");
}

json NdefWrite(const ReaderLink& link, const std::vector<unsigned char>& uid, const json& request) {
  const std::vector<unsigned char> message = Message(request);
  Tag tag{link, uid};
  Prepare(tag);
  const unsigned int size = AreaSize(tag);
  std::vector<unsigned char> area(size);
  unsigned int area_len = 0;
  if (Ndef_WrapTlv(message.data(), static_cast<unsigned int>(message.size()), area.data(), size, &area_len) !=
      RESULT_OK)
    throw CommandError("bad-request", "the message does not fit the tag");
  area.resize((area_len + tag.block_size - 1) / tag.block_size * tag.block_size, 0);
  for (std::size_t at = 0; at < area.size(); at += static_cast<std::size_t>(tag.block_size)) {
    unsigned char adr = link.address, state = static_cast<unsigned char>(tag.state), error = 0;
    const int block = static_cast<int>(at / static_cast<std::size_t>(tag.block_size)) + 1;
    const int r = WriteSingleBlock(&adr, &state, tag.uid.data(), block, area.data() + at, &error, link.port);
    if (r == kTagRefused)
      throw CommandError("card-error",
                         std::string("the tag refused: ") + GetStatusText(VORLEX_FAMILY_ISO15693, error), r);
    if (r != RESULT_OK) throw CommandError("failed", std::string("WriteSingleBlock: ") + GetResultText(r), r);
  }
  return {{"ok", true}, {"bytes", message.size()}};
}

}  // namespace vorlexd
