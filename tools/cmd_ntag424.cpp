// NTAG 424 DNA tags: what the tag shows without a key (its files, their settings and SDM, the
// originality signature), and its personalisation for secure dynamic messages: a URL template in
// the NDEF file, SDM on with enciphered PICC data and a MAC, new keys. Keys come from standard
// input only.
#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "hex.h"
#include "keys.h"
#include "ndef.h"
#include "output.h"
#include "result.h"
#include "secret.h"
#include "type_a.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr int kCid = 0;
constexpr int kNdefFile = 2;
// Where the tag mirrors what: the SDM key numbers setup gives them.
constexpr int kFileReadKey = 1, kMetaReadKey = 2;
constexpr const char* kPicc = "{picc}";
constexpr const char* kMac = "{mac}";
constexpr const char* kEnc = "{enc}";

long Le3(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16; }

int FindTag(const Args& args, Connection& link, TypeACard& card) {
  std::optional<std::vector<unsigned char>> uid;
  if (!ParseTypeAUid(args.command, args.Value("--uid"), uid)) return kExitUsage;
  if (const int e = FindTypeA(link, uid ? &*uid : nullptr, IsIso14443_4, "ISO14443-4 tag", card)) return e;
  unsigned char ats[251] = {}, error = 0;
  int r = Desfire_Rats(link.adr(), kCid, ats, &error, link.port());
  if (r != RESULT_OK) return Fail("Desfire_Rats", r, kIso14443AError, error);
  r = Ntag424_SelectApplication(link.adr(), kCid, &error, link.port());
  if (r != RESULT_OK) {
    Note("the tag " + Hex(card.uid) + " has no NTAG 424 DNA application");
    return kExitFailure;
  }
  return kExitOk;
}

// "read E write 0 read-write E change 0" from the two access bytes as the tag sends them.
std::string Rights(const unsigned char* a) {
  const char* digits = "0123456789ABCDEF";
  const int read = a[1] >> 4, write = a[1] & 0xF, read_write = a[0] >> 4, change = a[0] & 0xF;
  return std::string("read ") + digits[read] + " write " + digits[write] + " read-write " +
         digits[read_write] + " change " + digits[change];
}

const char* CommName(int comm) { return comm == 3 ? "full" : comm == 1 ? "mac" : "plain"; }

int Ntag424Info(const Args& args, Connection& link) {
  TypeACard card;
  if (const int e = FindTag(args, link, card)) return e;
  unsigned char error = 0;
  Emit(Record().Str("family", "NTAG 424 DNA").Hex("uid", card.uid), "tag        " + Hex(card.uid));
  for (int file = 1; file <= 3; ++file) {
    unsigned char s[64];
    int len = 0;
    const int r = Ntag424_GetFileSettings(link.adr(), kCid, file, s, sizeof s, &len, &error, link.port());
    if (r != RESULT_OK) return FailDesfire("Ntag424_GetFileSettings (file " + std::to_string(file) + ")", r);
    if (len < 7) continue;
    const bool sdm = (s[1] & 0x40) != 0;
    Record fr;
    fr.Str("family", "NTAG 424 DNA")
        .Int("file", file)
        .Int("size", Le3(s + 4))
        .Str("comm", CommName(s[1] & 3))
        .Hex("access_rights", s + 2, 2)
        .Bool("sdm", sdm);
    std::string line = "file " + std::to_string(file) + "     " + std::to_string(Le3(s + 4)) + " bytes, " +
                       CommName(s[1] & 3) + ", " + Rights(s + 2);
    if (sdm && len >= 10) {
      fr.Hex("sdm_settings", s + 7, static_cast<std::size_t>(len - 7));
      line += "\n           SDM on: options " + Hex(s + 7, 1) + ", SDM rights " + Hex(s + 8, 2) +
              ", offsets " + Hex(s + 10, static_cast<std::size_t>(len - 10));
    }
    Emit(fr, line);
  }
  unsigned char signature[56];
  const int r = Ntag424_ReadSignature(link.adr(), kCid, signature, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ReadSignature", r);
  Emit(Record().Str("family", "NTAG 424 DNA").Hex("signature", signature, sizeof signature),
       "signature  " + Hex(signature, sizeof signature) + " (not checked)");
  return kExitOk;
}

// Copies of keys the exports take as writable buffers, wiped however the command ends.
struct KeyCopies {
  std::vector<unsigned char> current0, new0, meta, file, old_meta = std::vector<unsigned char>(16, 0),
                                                         old_file = std::vector<unsigned char>(16, 0);
  ~KeyCopies() {
    for (auto* v : {&current0, &new0, &meta, &file, &old_meta, &old_file}) Wipe(v->data(), v->size());
  }
};

// A tap: the NDEF file read as a phone reads it (no key), so that a tag with SDM on fills its
// mirrors in afresh and counts the read; the URL of its URI record.
int Ntag424Read(const Args& args, Connection& link) {
  TypeACard card;
  if (const int e = FindTag(args, link, card)) return e;
  unsigned char data[256], error = 0;
  unsigned int got = 0;
  const int r =
      Ntag424_ReadData(link.adr(), kCid, kNdefFile, 0, 0, 0, data, sizeof data, &got, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ReadData (the NDEF file)", r);
  const std::size_t length = got >= 2 ? static_cast<std::size_t>(data[0] << 8 | data[1]) : 0;
  std::string why;
  const auto records = length > 0 && length + 2 <= got
                           ? ndef::Parse(ndef::Bytes(data + 2, data + 2 + length), why)
                           : std::nullopt;
  const auto uri = records && !records->empty() ? ndef::UriOf(records->front()) : std::nullopt;
  if (!uri) {
    Note("the NDEF file of " + Hex(card.uid) + " holds no URI record");
    return kExitFailure;
  }
  Emit(Record().Str("family", "NTAG 424 DNA").Hex("uid", card.uid).Str("url", *uri), *uri);
  return kExitOk;
}

void Put3(std::vector<unsigned char>& out, std::size_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

int Ntag424Setup(const Args& args, Connection& link) {
  const std::string* url_arg = args.Value("--url");
  if (url_arg == nullptr) return UsageError(args.command, "--url URL_TEMPLATE is needed");
  std::string url = *url_arg;
  const std::size_t picc = url.find(kPicc), enc = url.find(kEnc), mac = url.find(kMac);
  auto once = [&](const char* p, std::size_t at) {
    return at != std::string::npos && url.find(p, at + 1) == std::string::npos;
  };
  if (!once(kPicc, picc) || !once(kMac, mac) || mac < picc ||
      (enc != std::string::npos && (!once(kEnc, enc) || enc < picc || enc > mac)))
    return UsageError(args.command, "the URL template holds {picc} once, then {mac} once ({enc} between)");
  const std::string* file_data = args.Value("--file-data");
  if ((enc != std::string::npos) != (file_data != nullptr))
    return UsageError(args.command, "--file-data TEXT goes with an {enc} in the URL template");
  if (file_data != nullptr && (file_data->empty() || file_data->size() % 16 != 0 || file_data->size() > 64))
    return UsageError(args.command, "--file-data is 16, 32, 48 or 64 characters");
  // The placeholders become the characters the tag overwrites on every read, left to right so
  // that the places found stay where they are; the file data wait in the first half of theirs.
  std::string shown = url;
  url.replace(picc, 6, std::string(32, '0'));
  std::size_t enc_at = std::string::npos, enc_length = 0;
  if (file_data != nullptr) {
    enc_at = url.find(kEnc);
    enc_length = 2 * file_data->size();
    url.replace(enc_at, 5, *file_data + std::string(file_data->size(), '0'));
  }
  const std::size_t mac_at = url.find(kMac);
  url.replace(mac_at, 5, std::string(16, '0'));
  shown = url;
  if (file_data != nullptr) shown.replace(enc_at, file_data->size(), std::string(file_data->size(), '0'));
  const ndef::Bytes message = ndef::Build({ndef::UriRecord(url)});
  if (message.empty() || message.size() + 2 > 248)
    return UsageError(args.command, "the URL does not fit one write to the tag's NDEF file");
  // The file's length first, then the message (sized at once: growing a 2-byte vector trips GCC 12's
  // array-bounds check in the sanitizer build).
  std::vector<unsigned char> file(2 + message.size());
  file[0] = static_cast<unsigned char>(message.size() >> 8);
  file[1] = static_cast<unsigned char>(message.size());
  std::copy(message.begin(), message.end(), file.begin() + 2);
  // The URI's text ends the message: its characters sit at the same distance from the end.
  auto offset = [&](std::size_t at) { return file.size() - (url.size() - at); };
  const std::size_t picc_offset = offset(picc), mac_offset = offset(mac_at);

  Keys keys;
  if (!keys.Read(args, 16, 6, "NTAG 424 DNA key")) return kExitUsage;
  const auto& k = keys.all();
  if (k.size() != 4 && k.size() != 6)
    return UsageError(args.command,
                      "four keys on standard input (the present key 0, the new key 0, the meta-read key, the "
                      "file-read key), and optionally the present keys 2 and 1 after them");
  KeyCopies c{k[0], k[1], k[2], k[3]};
  if (k.size() == 6) {
    c.old_meta = k[4];
    c.old_file = k[5];
  }

  TypeACard card;
  if (const int e = FindTag(args, link, card)) return e;
  unsigned char error = 0;
  int r = Ntag424_AuthenticateEV2First(link.adr(), kCid, 0, c.current0.data(), &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_AuthenticateEV2First (key 0)", r, r == RESULT_AUTH_ERROR);
  r = Ntag424_WriteData(link.adr(), kCid, kNdefFile, 0, 0, file.data(), static_cast<unsigned>(file.size()),
                        &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_WriteData (the NDEF file)", r);
  // Plain, read free, written and changed with key 0 only; SDM: UID and counter mirrored
  // enciphered under the meta-read key, a MAC under the file-read key over the URL from the PICC
  // data to the MAC, the counter readable with the file-read key.
  // With --file-data they are enciphered under the file-read key too.
  std::vector<unsigned char> settings{0x40,
                                      0x00,
                                      0xE0,
                                      static_cast<unsigned char>(file_data ? 0xD1 : 0xC1),
                                      0xF0 | kFileReadKey,
                                      kMetaReadKey << 4 | kFileReadKey};
  Put3(settings, picc_offset);
  Put3(settings, picc_offset);
  if (file_data != nullptr) {
    Put3(settings, offset(enc_at));
    Put3(settings, enc_length);
  }
  Put3(settings, mac_offset);
  r = Ntag424_ChangeFileSettings(link.adr(), kCid, kNdefFile, settings.data(),
                                 static_cast<int>(settings.size()), &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ChangeFileSettings (the NDEF file)", r);
  r = Ntag424_ChangeKey(link.adr(), kCid, kMetaReadKey, c.meta.data(), 1, c.old_meta.data(), &error,
                        link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ChangeKey (key 2)", r);
  r = Ntag424_ChangeKey(link.adr(), kCid, kFileReadKey, c.file.data(), 1, c.old_file.data(), &error,
                        link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ChangeKey (key 1)", r);
  r = Ntag424_ChangeKey(link.adr(), kCid, 0, c.new0.data(), 1, c.current0.data(), &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Ntag424_ChangeKey (key 0)", r);
  Emit(Record()
           .Str("family", "NTAG 424 DNA")
           .Hex("uid", card.uid)
           .Str("url", shown)
           .Int("picc_data_offset", static_cast<long long>(picc_offset))
           .Int("mac_offset", static_cast<long long>(mac_offset)),
       "tag " + Hex(card.uid) + ": SDM on, " + shown + "\n  PICC data at " + std::to_string(picc_offset) +
           " (key 2), MAC at " + std::to_string(mac_offset) +
           " (key 1) over the URL from the PICC data; keys 0, 1, 2 changed");
  return kExitOk;
}

}  // namespace

std::vector<Command> Ntag424Commands() {
  return {
      {"ntag424-info",
       "[--uid UID]",
       "an NTAG 424 DNA's files, their settings and SDM, and its signature",
       "Shows what the tag shows without a key: its three files with size, communication mode and\n"
       "access rights (read, write, read-write and change: a key number, E free, F never), the SDM\n"
       "settings of a file that mirrors, and the originality signature (not checked: the emulator's\n"
       "is made up). Also spelt 'vorlex ntag424 info'.",
       {"--uid"},
       true,
       0,
       0,
       Ntag424Info},
      {"ntag424-read",
       "[--uid UID]",
       "read an NTAG 424 DNA's URL as a phone does (a tap)",
       "Reads the NDEF file without a key and prints the URL of its URI record: on a tag with SDM\n"
       "on, with the mirrors filled in afresh and the read counter one up. Also spelt\n"
       "'vorlex ntag424 read'.",
       {"--uid"},
       true,
       0,
       0,
       Ntag424Read},
      {"ntag424-setup",
       "--url URL_TEMPLATE [--file-data TEXT] [--uid UID]",
       "personalise an NTAG 424 DNA for secure dynamic messages",
       "Writes the URL into the NDEF file, {picc} and {mac} in it standing for the enciphered PICC\n"
       "data (32 hex digits: UID and read counter under key 2) and the SDM MAC (16 digits, under\n"
       "key 1, over the URL's text from the PICC data up to the MAC), for example\n"
       "  https://example.com/tap?e={picc}&c={mac}\n"
       "turns SDM on for it (the file stays free to read; writing it and its settings need key 0),\n"
       "and changes keys 2, 1 and 0. An {enc} between them, with --file-data TEXT (16, 32, 48 or 64\n"
       "characters), has the tag mirror TEXT enciphered under key 1 (twice as many hex digits).\n"
       "Keys come from standard input, one a line: the present key 0, the new key 0, the meta-read\n"
       "key (key 2), the file-read key (key 1), and, when keys 2 and 1 are not the factory's zero\n"
       "keys, their present values. 'vorlex sun-verify' checks the\n"
       "URLs the tag then writes, with the meta-read and file-read keys. Also spelt\n"
       "'vorlex ntag424 setup'.",
       {"--url", "--file-data", "--uid"},
       true,
       0,
       0,
       Ntag424Setup},
  };
}

}  // namespace cli
