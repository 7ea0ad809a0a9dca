#include "commands.h"

#include <functional>
#include <map>
#include <vector>

#include "card_json.h"
#include "ndef_commands.h"
#include "vorlex.h"

namespace vorlexd {

namespace {

using nlohmann::json;

// A command's steps fail this way when the monitor's walk ran between two of them (another mode,
// the card halted): the whole command is tried again, a few times. Nothing was written then.
constexpr int kAttempts = 4;
constexpr int kIso15693CardError = 0x0F, kIso14443ACardError = 0x10;

[[noreturn]] void Bad(const std::string& text) { throw CommandError("bad-request", text); }

void Library(int result, const std::string& step) {
  if (result != RESULT_OK) throw CommandError("failed", step + ": " + GetResultText(result), result);
}

const json& Field(const json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end()) Bad(std::string("\"") + name + "\" is missing");
  return *it;
}

int Integer(const json& request, const char* name, int low, int high) {
  const json& v = Field(request, name);
  if (!v.is_number_integer()) Bad(std::string("\"") + name + "\" must be an integer");
  const auto n = v.get<long long>();
  if (n < low || n > high)
    Bad(std::string("\"") + name + "\" must be " + std::to_string(low) + "-" + std::to_string(high));
  return static_cast<int>(n);
}

int OptionalInteger(const json& request, const char* name, int fallback, int low, int high) {
  return request.contains(name) ? Integer(request, name, low, high) : fallback;
}

std::vector<unsigned char> Bytes(const json& request, const char* name, std::vector<std::size_t> sizes) {
  const json& v = Field(request, name);
  std::vector<unsigned char> out;
  if (!v.is_string() || !ParseHexText(v.get<std::string>(), out))
    Bad(std::string("\"") + name + "\" must be hex bytes");
  for (const std::size_t s : sizes)
    if (out.size() == s) return out;
  std::string allowed;
  for (const std::size_t s : sizes) allowed += (allowed.empty() ? "" : " or ") + std::to_string(s);
  Bad(std::string("\"") + name + "\" must be " + allowed + " bytes");
}

const std::vector<unsigned char>& Key(const json& request, const KeyStore& keys, std::size_t size) {
  const json& v = Field(request, "key");
  if (!v.is_string()) Bad("\"key\" must be a key name");
  const std::vector<unsigned char>* key = keys.Find(v.get<std::string>());
  // The name is the client's; the key itself never appears in a reply.
  if (!key) throw CommandError("unknown-key", "no key of that name");
  if (key->size() != size)
    throw CommandError("unknown-key", "that key is not a key of " + std::to_string(size) + " bytes");
  return *key;
}

// Retries fn while it fails the way an interleaved walk makes it fail.
json Retried(const std::function<json()>& fn) {
  for (int attempt = 1;; ++attempt) {
    try {
      return fn();
    } catch (const CommandError& e) {
      const bool interleaved = e.result == STATUS_NOT_IN_MODE || e.result == kIso14443ACardError;
      if (!interleaved || attempt == kAttempts) throw;
    }
  }
}

json Info(const ReaderLink& link, const json&, const KeyStore&) {
  return {{"ok", true}, {"info", ReaderInfo(link)}};
}

json Scan(const ReaderLink& link, const json& request, const KeyStore&) {
  const int families = OptionalInteger(request, "families", VORLEX_WATCH_ALL, 1, VORLEX_WATCH_ALL);
  std::vector<VorlexCardEvent> found(64);
  int count = 0;
  Library(ScanCards(link.port, families, found.data(), static_cast<int>(found.size()), &count), "ScanCards");
  json cards = json::array();
  for (int i = 0; i < count && i < static_cast<int>(found.size()); ++i)
    cards.push_back(CardObject(found[static_cast<std::size_t>(i)]));
  return {{"ok", true}, {"cards", cards}};
}

json Pattern(const ReaderLink& link, const json& request, bool beep) {
  const json& p = Field(request, "pattern");
  if (!p.is_array() || p.size() != 3) Bad("\"pattern\" must be three bytes");
  int v[3];
  for (int i = 0; i < 3; ++i) {
    if (!p[static_cast<std::size_t>(i)].is_number_integer()) Bad("\"pattern\" must be three bytes");
    const auto n = p[static_cast<std::size_t>(i)].get<long long>();
    if (n < 0 || n > 255) Bad("\"pattern\" must be three bytes");
    v[i] = static_cast<int>(n);
  }
  unsigned char adr = link.address;
  Library(beep ? SetBeep(&adr, v[0], v[1], v[2], link.port) : SetLED(&adr, v[0], v[1], v[2], link.port),
          beep ? "SetBeep" : "SetLED");
  return {{"ok", true}};
}

// An ISO15693 UID as events show it (most significant byte first), in wire order.
std::vector<unsigned char> VicinityUid(const json& request) {
  std::vector<unsigned char> uid = Bytes(request, "uid", {8});
  std::reverse(uid.begin(), uid.end());
  return uid;
}

json ReadBlock(const ReaderLink& link, const json& request, const KeyStore&) {
  std::vector<unsigned char> uid = VicinityUid(request);
  const int block = Integer(request, "block", 0, 255);
  return Retried([&] {
    unsigned char adr = link.address, state = 0, security = 0, data[4], error = 0;
    Library(ChangeTo15693(&adr, link.port), "ChangeTo15693");
    const int r = ReadSingleBlock(&adr, &state, uid.data(), block, &security, data, &error, link.port);
    if (r == kIso15693CardError)
      throw CommandError("card-error",
                         std::string("the tag refused: ") + GetStatusText(VORLEX_FAMILY_ISO15693, error), r);
    Library(r, "ReadSingleBlock");
    return json{{"ok", true}, {"block", block}, {"data", HexText(data, 4)}, {"locked", (security & 1) != 0}};
  });
}

json WriteBlock(const ReaderLink& link, const json& request, const KeyStore&) {
  std::vector<unsigned char> uid = VicinityUid(request);
  const int block = Integer(request, "block", 0, 255);
  std::vector<unsigned char> data = Bytes(request, "data", {4});
  return Retried([&] {
    unsigned char adr = link.address, state = 0, error = 0;
    Library(ChangeTo15693(&adr, link.port), "ChangeTo15693");
    const int r = WriteSingleBlock(&adr, &state, uid.data(), block, data.data(), &error, link.port);
    if (r == kIso15693CardError)
      throw CommandError("card-error",
                         std::string("the tag refused: ") + GetStatusText(VORLEX_FAMILY_ISO15693, error), r);
    Library(r, "WriteSingleBlock");
    return json{{"ok", true}, {"block", block}};
  });
}

void TypeACardError(int r, unsigned char error, const std::string& step) {
  if (r == kIso14443ACardError)
    throw CommandError("card-error", step + ": " + GetStatusText(VORLEX_FAMILY_ISO14443A, error), r);
  Library(r, step);
}

// Wakes the card with this UID and selects it, level by level.
void SelectTypeA(const ReaderLink& link, const std::vector<unsigned char>& uid) {
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  unsigned char adr = link.address, atqa[2], sak = 0, error = 0;
  Library(ChangeTo14443A(&adr, link.port), "ChangeTo14443A");
  TypeACardError(ISO14443ARequest(&adr, 0x52, atqa, &error, link.port), error, "ISO14443ARequest");
  for (std::size_t at = 0, level = 0; level < 3; ++level) {
    const bool last = uid.size() - at == 4;
    unsigned char part[4];
    for (std::size_t i = 0; i < 4; ++i) part[i] = last ? uid[at + i] : i == 0 ? 0x88 : uid[at + i - 1];
    TypeACardError(kSelect[level](&adr, part, &sak, &error, link.port), error, "ISO14443ASelect");
    if (last) break;
    at += 3;
  }
}

json Mifare(const ReaderLink& link, const json& request, const KeyStore& keys, bool write) {
  const std::vector<unsigned char> uid = Bytes(request, "uid", {4, 7, 10});
  const int block = Integer(request, "block", 0, 255);
  std::vector<unsigned char> key = Key(request, keys, 6);
  int key_type = 0x60;
  if (request.contains("key_type")) {
    const json& t = request["key_type"];
    if (!t.is_string() || (t != "A" && t != "B")) Bad("\"key_type\" must be \"A\" or \"B\"");
    key_type = t == "A" ? 0x60 : 0x61;
  }
  std::vector<unsigned char> data = write ? Bytes(request, "data", {16}) : std::vector<unsigned char>(16);
  json reply = Retried([&] {
    SelectTypeA(link, uid);
    unsigned char adr = link.address, error = 0;
    TypeACardError(ISO14443AAuthKey(&adr, key_type, block, key.data(), &error, link.port), error,
                   "ISO14443AAuthKey");
    if (write) {
      TypeACardError(ISO14443AWrite(&adr, block, data.data(), &error, link.port), error, "ISO14443AWrite");
      return json{{"ok", true}, {"block", block}};
    }
    TypeACardError(ISO14443ARead(&adr, block, data.data(), &error, link.port), error, "ISO14443ARead");
    return json{{"ok", true}, {"block", block}, {"data", HexText(data.data(), data.size())}};
  });
  Wipe(key.data(), key.size());
  return reply;
}

json DesfireRead(const ReaderLink& link, const json& request, const KeyStore& keys) {
  const std::vector<unsigned char> uid = Bytes(request, "uid", {7});
  std::vector<unsigned char> aid = Bytes(request, "aid", {3});
  const int key_no = OptionalInteger(request, "key_no", 0, 0, 13);
  const int file = Integer(request, "file", 0, 31);
  const int offset = OptionalInteger(request, "offset", 0, 0, 0xFFFFFF);
  const int length = Integer(request, "length", 1, 59);
  std::vector<unsigned char> key = Key(request, keys, 16);
  json reply = Retried([&] {
    SelectTypeA(link, uid);
    unsigned char adr = link.address, error = 0, ats[64] = {};
    TypeACardError(Desfire_Rats(&adr, 0, ats, &error, link.port), error, "Desfire_Rats");
    const int s = Desfire_SelectApplication(&adr, 0, aid.data(), &error, link.port);
    if (s != RESULT_OK) throw CommandError("card-error", "Desfire_SelectApplication: " + ResultName(s), s);
    const int a = Desfire_Authenticate(&adr, 0, key_no, key.data(), &error, link.port);
    if (a != RESULT_OK) throw CommandError("card-error", "Desfire_Authenticate: " + ResultName(a), a);
    // Offset and length go most significant byte first.
    unsigned char off[3] = {static_cast<unsigned char>(offset >> 16), static_cast<unsigned char>(offset >> 8),
                            static_cast<unsigned char>(offset)};
    unsigned char len[3] = {0, 0, static_cast<unsigned char>(length)};
    unsigned char data[100] = {};
    const int r = Desfire_ReadData(&adr, 0, file, off, len, data, &error, link.port);
    if (r != RESULT_OK) throw CommandError("card-error", "Desfire_ReadData: " + ResultName(r), r);
    return json{{"ok", true}, {"file", file}, {"data", HexText(data, static_cast<std::size_t>(length))}};
  });
  Wipe(key.data(), key.size());
  return reply;
}

using Handler = std::function<json(const ReaderLink&, const json&, const KeyStore&)>;

const std::map<std::string, Handler>& Handlers() {
  static const std::map<std::string, Handler> kHandlers = {
      {"info", Info},
      {"scan", Scan},
      {"read-block", ReadBlock},
      {"write-block", WriteBlock},
      {"mifare-read",
       [](const ReaderLink& l, const json& r, const KeyStore& k) { return Mifare(l, r, k, false); }},
      {"mifare-write",
       [](const ReaderLink& l, const json& r, const KeyStore& k) { return Mifare(l, r, k, true); }},
      {"desfire-read", DesfireRead},
      {"ndef-read",
       [](const ReaderLink& l, const json& r, const KeyStore&) {
         const std::vector<unsigned char> uid = VicinityUid(r);
         return Retried([&] { return NdefRead(l, uid); });
       }},
      {"ndef-write",
       [](const ReaderLink& l, const json& r, const KeyStore&) {
         const std::vector<unsigned char> uid = VicinityUid(r);
         return Retried([&] { return NdefWrite(l, uid, r); });
       }},
      {"led", [](const ReaderLink& l, const json& r, const KeyStore&) { return Pattern(l, r, false); }},
      {"beep", [](const ReaderLink& l, const json& r, const KeyStore&) { return Pattern(l, r, true); }},
  };
  return kHandlers;
}

}  // namespace

json ReaderInfo(const ReaderLink& link) {
  unsigned char adr = link.address, w1[2], info = 0, w2[2], scan = 0;
  Library(GetReaderInformation(&adr, w1, &info, w2, &scan, link.port), "GetReaderInformation");
  return {{"firmware", std::to_string(w1[1]) + "." + std::to_string(w1[0])},
          {"reader_type", info},
          {"protocols", w2[0] | w2[1] << 8},
          {"scan_time", scan},
          {"address", adr}};
}

json RunCommand(const ReaderLink& link, const json& request, const KeyStore& keys) {
  if (!request.is_object()) Bad("a request is a JSON object");
  const auto it = request.find("command");
  if (it == request.end() || !it->is_string()) Bad("\"command\" must name a command");
  const auto handler = Handlers().find(it->get<std::string>());
  if (handler == Handlers().end()) throw CommandError("unknown-command", "no such command");
  return handler->second(link, request, keys);
}

json ErrorReply(const CommandError& e) {
  json reply = {{"ok", false}, {"error", e.error}, {"text", e.what()}};
  if (e.result >= 0) {
    reply["result"] = e.result;
    reply["name"] = ResultName(e.result);
  }
  return reply;
}

}  // namespace vorlexd
