// DESFire cards in their native mode: what the card holds (version, applications, files, free
// memory), a standard data file made, read and written (DES, Triple DES or AES keys, every
// communication mode, any length). Keys come from standard input only.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "hex.h"
#include "keys.h"
#include "output.h"
#include "progress.h"
#include "result.h"
#include "texts.h"
#include "type_a.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr int kCid = 0;
constexpr unsigned char kDuplicate = 0xDE;

constexpr int kAtsSize = 251;
// The card's frames as large as the reader's answer carries whole: 128 bytes (FSDI 7), 126 of them
// passed on (the card's CRC is not); 256-byte frames would not fit its 251 bytes.
constexpr int kReaderFsdi = 7;

int FindDesfire(const Args& args, Connection& link, TypeACard& card) {
  std::optional<std::vector<unsigned char>> uid;
  if (!ParseTypeAUid(args.command, args.Value("--uid"), uid)) return kExitUsage;
  bool activated = false;  // the card has had its RATS
  const int e = FindTypeA(
      link, uid ? &*uid : nullptr,
      [&](const TypeACard& c) {
        unsigned char ats[kAtsSize] = {}, error = 0;
        return activated =
                   IsIso14443_4(c) &&
                   Desfire_RatsEx(link.adr(), kCid, kReaderFsdi, ats, &error, link.port()) == RESULT_OK &&
                   IsDesfireAts(ats, kAtsSize);
      },
      "DESFire card", card);
  if (e != kExitOk || activated) return e;
  unsigned char ats[kAtsSize] = {}, error = 0;
  const int r = Desfire_RatsEx(link.adr(), kCid, kReaderFsdi, ats, &error, link.port());
  return r == RESULT_OK ? kExitOk : Fail("Desfire_RatsEx", r, kIso14443AError, error);
}

// An AID as typed (3 hex bytes, the card's order) or a file number 0-15.
bool ParseAid(const Args& args, const std::string& text, std::vector<unsigned char>& aid) {
  auto bytes = ParseHex(text);
  if (bytes && bytes->size() == 3) {
    aid = *bytes;
    return true;
  }
  UsageError(args.command, "an application ID is 3 hex bytes as desfire-info lists them");
  return false;
}

void Be3(unsigned char* out, long v) {
  out[0] = static_cast<unsigned char>(v >> 16);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v);
}
long Le3(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16; }

// The production week and year are binary-coded decimal.
int Bcd(unsigned char v) { return (v >> 4) * 10 + (v & 0x0F); }

const char* FileType(int type) {
  static constexpr const char* kTypes[] = {"standard", "backup", "value", "linear record", "cyclic record"};
  return type >= 0 && type < 5 ? kTypes[type] : "unknown";
}

int Select(Connection& link, const std::vector<unsigned char>& aid) {
  std::vector<unsigned char> a = aid;
  unsigned char error = 0;
  const int r = Desfire_SelectApplication(link.adr(), kCid, a.data(), &error, link.port());
  return r == RESULT_OK ? kExitOk : FailDesfire("Desfire_SelectApplication " + Hex(aid), r);
}

int DesfireInfo(const Args& args, Connection& link) {
  TypeACard card;
  if (const int e = FindDesfire(args, link, card)) return e;
  // A card without the free-memory command (before EV1) refuses it, and the rest still shows.
  unsigned int free_bytes = 0;
  unsigned char error = 0;
  const bool has_free =
      Desfire_GetFreeMemory(link.adr(), kCid, &free_bytes, &error, link.port()) == RESULT_OK;

  unsigned char version[291] = {};
  int r = Desfire_GetVersion(link.adr(), kCid, version, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Desfire_GetVersion", r);
  unsigned char aids[100], aid_count = 0;
  r = Desfire_GetApplicationIDs(link.adr(), kCid, aids, &aid_count, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Desfire_GetApplicationIDs", r);
  const long storage = 1L << (version[5] >> 1);
  std::string apps_json = "[";
  std::string apps_text;
  for (int i = 0; i < aid_count; ++i) {
    if (i > 0) {
      apps_json += ',';
      apps_text += ", ";
    }
    apps_json += JsonString(Hex(aids + 3 * i, 3));
    apps_text += Hex(aids + 3 * i, 3);
  }
  Record rec;
  rec.Str("family", "DESFire")
      .Hex("uid", card.uid)
      .Hex("hardware", version, 7)
      .Hex("software", version + 7, 7)
      .Int("storage_bytes", storage)
      .Hex("batch", version + 21, 5)
      .Int("week", Bcd(version[26]))
      .Int("year", 2000 + Bcd(version[27]));
  if (has_free) rec.Int("free_bytes", free_bytes);
  rec.Raw("applications", apps_json + "]");
  char production[32];
  std::snprintf(production, sizeof production, "week %02X of 20%02X", version[26], version[27]);
  Emit(rec, "card         " + Hex(card.uid) + "\nhardware     " + Hex(version, 7) + "\nsoftware     " +
                Hex(version + 7, 7) + "\nstorage      " + std::to_string(storage) + " bytes\nfree memory  " +
                (has_free ? std::to_string(free_bytes) + " bytes" : "not reported by the card") +
                "\nproduction   batch " + Hex(version + 21, 5) + ", " + production + "\napplications " +
                (aid_count ? apps_text : "none"));

  for (int i = 0; i < aid_count; ++i) {
    const std::vector<unsigned char> aid(aids + 3 * i, aids + 3 * i + 3);
    if (const int e = Select(link, aid)) return e;
    unsigned char files[97], file_count = 0;
    r = Desfire_GetFileIDs(link.adr(), kCid, files, &file_count, &error, link.port());
    if (r != RESULT_OK) {
      Note("application " + Hex(aid) + ": its files are not listed without its master key");
      continue;
    }
    for (int f = 0; f < file_count; ++f) {
      unsigned char s[97], len = 0;
      r = Desfire_GetFileSettings(link.adr(), kCid, files[f], s, &len, &error, link.port());
      if (r != RESULT_OK) return FailDesfire("Desfire_GetFileSettings", r);
      if (len < 4) continue;
      Record fr;
      fr.Hex("aid", aid)
          .Int("file", files[f])
          .Str("type", FileType(s[0]))
          .Int("comm", s[1])
          .Hex("access_rights", s + 2, 2);
      std::string text = "  application " + Hex(aid) + "  file " + std::to_string(files[f]) + "  " +
                         FileType(s[0]) + "  access " + Hex(s + 2, 2);
      if ((s[0] == 0 || s[0] == 1) && len >= 7) {
        fr.Int("size", Le3(s + 4));
        text += "  " + std::to_string(Le3(s + 4)) + " bytes";
      } else if ((s[0] == 3 || s[0] == 4) && len >= 13) {
        fr.Int("record_size", Le3(s + 4)).Int("max_records", Le3(s + 7)).Int("records", Le3(s + 10));
        text += "  " + std::to_string(Le3(s + 10)) + " of " + std::to_string(Le3(s + 7)) + " records";
      }
      Emit(fr, text);
    }
  }
  return kExitOk;
}

// The key options: one at most, --key (two-key Triple DES or DES, the card's original
// authentication) when none is given.
struct KeyChoice {
  const char* option;
  int type;  // DESFIRE_KEY_...
  std::size_t size;
  const char* what;  // the prompt's and the messages' name for it
};
constexpr KeyChoice kKeyChoices[] = {
    {"--key", DESFIRE_KEY_2K3DES, 16, "DESFire key"},
    {"--aes-key", DESFIRE_KEY_AES, 16, "DESFire AES key"},
    {"--3k3des-key", DESFIRE_KEY_3K3DES, 24, "DESFire three-key Triple DES key"},
};

const KeyChoice* ChooseKey(const Args& args) {
  const KeyChoice* chosen = nullptr;
  for (const KeyChoice& k : kKeyChoices) {
    if (!args.Has(k.option)) continue;
    if (chosen != nullptr) {
      UsageError(args.command, "give one of --key, --aes-key and --3k3des-key");
      return nullptr;
    }
    chosen = &k;
  }
  return chosen != nullptr ? chosen : &kKeyChoices[0];
}

int Authenticate(Connection& link, const KeyChoice& choice, int key_no, unsigned char* key, bool ev2) {
  unsigned char error = 0;
  int r;
  const char* name;
  if (ev2) {
    name = "Desfire_AuthenticateEV2First";
    r = Desfire_AuthenticateEV2First(link.adr(), kCid, key_no, key, &error, link.port());
  } else if (choice.type == DESFIRE_KEY_AES) {
    name = "Desfire_AuthenticateAES";
    r = Desfire_AuthenticateAES(link.adr(), kCid, key_no, key, &error, link.port());
  } else if (choice.type == DESFIRE_KEY_3K3DES) {
    name = "Desfire_AuthenticateISO";
    r = Desfire_AuthenticateISO(link.adr(), kCid, key_no, choice.type, key, &error, link.port());
  } else {
    name = "Desfire_Authenticate";
    r = Desfire_Authenticate(link.adr(), kCid, key_no, key, &error, link.port());
  }
  return r == RESULT_OK ? kExitOk
                        : FailAuthentication(std::string(name) + " (key " + std::to_string(key_no) + ")", r,
                                             r == RESULT_AUTH_ERROR ? SystemReason(link.port()) : "");
}

// Selects the application and authenticates with key --key-no (default 0) read from stdin.
int OpenFile(const Args& args, Connection& link, const std::vector<unsigned char>& aid) {
  const KeyChoice* choice = ChooseKey(args);
  if (choice == nullptr) return kExitUsage;
  // EV2 authentication takes AES keys only.
  const bool ev2 = args.Has("--ev2");
  if (ev2 && (args.Has("--key") || args.Has("--3k3des-key")))
    return UsageError(args.command, "--ev2 authenticates with an AES key: give --aes-key -");
  if (ev2) choice = &kKeyChoices[1];
  Keys keys;
  if (!keys.Read(args, choice->size, 1, choice->what, choice->option)) return kExitUsage;
  const std::string* key_no_text = args.Value("--key-no");
  const auto key_no = key_no_text ? ParseNumber(*key_no_text, 0, 13) : std::optional<long>(0);
  if (!key_no) return UsageError(args.command, "--key-no is 0-13");
  TypeACard card;
  if (const int e = FindDesfire(args, link, card)) return e;
  if (const int e = Select(link, aid)) return e;
  return Authenticate(link, *choice, static_cast<int>(*key_no), keys.first(), ev2);
}

std::optional<long> OptionNumber(const Args& args, const char* name, long def, long high) {
  const std::string* text = args.Value(name);
  if (text == nullptr) return def;
  const auto v = ParseNumber(*text, 0, high);
  if (!v) UsageError(args.command, std::string(name) + " is 0-" + std::to_string(high));
  return v;
}

constexpr int kFileMode = -1;  // no --comm: the mode the file's settings give

// --comm as given (0 plain, 1 MACed, 3 enciphered), kFileMode without it; nothing after a usage error.
std::optional<int> CommOption(const Args& args) {
  const std::string* text = args.Value("--comm");
  if (text == nullptr) return kFileMode;
  if (*text == "plain") return 0;
  if (*text == "mac") return 1;
  if (*text == "enc") return 3;
  UsageError(args.command, "--comm is plain, mac or enc");
  return std::nullopt;
}

const char* CommName(int comm) { return comm == 3 ? "enc" : comm == 1 ? "mac" : "plain"; }

// A data file as its settings describe it: its size and the mode the command's data travel in.
struct DataFile {
  long size = 0;
  int comm = 0;
};

// Reads the file's settings. The card sends and takes in the clear the data of a command whose
// access right is free (0xE), whatever the file's mode: reads go by the read and read-write rights,
// writes by the write and read-write rights.
int DescribeDataFile(Connection& link, int file, bool write, DataFile& out) {
  unsigned char s[97], len = 0, error = 0;
  const int r = Desfire_GetFileSettings(link.adr(), kCid, file, s, &len, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Desfire_GetFileSettings", r);
  if (len < 7 || s[0] > 1) {
    Note("file " + std::to_string(file) + " is no data file");
    return kExitFailure;
  }
  const int own = (s[3] >> (write ? 0 : 4)) & 0x0F, read_write = s[2] >> 4;
  out.size = Le3(s + 4);
  out.comm = own == 0x0E || read_write == 0x0E ? 0 : (s[1] & 0x03);
  return kExitOk;
}

int DesfireRead(const Args& args, Connection& link) {
  std::vector<unsigned char> aid;
  if (!ParseAid(args, args.positional[0], aid)) return kExitUsage;
  const auto file = NumberArg(args, args.positional[1], "a file number 0-15", 0, 15);
  const auto offset = OptionNumber(args, "--offset", 0, 0xFFFFFF);
  const auto length = OptionNumber(args, "--length", 0, 0xFFFFFF);
  auto comm = CommOption(args);
  if (!file || !offset || !length || !comm) return kExitUsage;
  if (const int e = OpenFile(args, link, aid)) return e;
  long room = *length;
  if (*length == 0 || *comm == kFileMode) {  // the rest of the file needs its size
    DataFile f;
    if (const int e = DescribeDataFile(link, *file, false, f)) return e;
    if (*comm == kFileMode) comm = f.comm;
    if (*length == 0) room = std::max<long>(f.size - *offset, 0);
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(std::max<long>(room, 1)));
  unsigned int got = 0;
  unsigned char error = 0;
  if (room > 0 || *length > 0) {
    // One call reads every frame: no count to show, only that it is under way.
    const Progress progress("desfire-read", 0, "reading " + std::to_string(room) + " bytes");
    const int r = Desfire_ReadDataEx(link.adr(), kCid, *file, *comm, static_cast<unsigned>(*offset),
                                     static_cast<unsigned>(*length), data.data(), static_cast<unsigned>(room),
                                     &got, &error, link.port());
    if (r != RESULT_OK) return FailDesfire("Desfire_ReadDataEx (offset " + std::to_string(*offset) + ")", r);
  }
  data.resize(got);
  Emit(Record()
           .Str("family", "DESFire")
           .Hex("aid", aid)
           .Int("file", *file)
           .Int("offset", *offset)
           .Str("comm", CommName(*comm))
           .Hex("data", data),
       Hex(data) + "  \"" + Printable(data.data(), data.size()) + "\"");
  return kExitOk;
}

int DesfireWrite(const Args& args, Connection& link) {
  std::vector<unsigned char> aid;
  if (!ParseAid(args, args.positional[0], aid)) return kExitUsage;
  const auto file = NumberArg(args, args.positional[1], "a file number 0-15", 0, 15);
  auto data = ParseHex(args.positional[2]);
  const auto offset = OptionNumber(args, "--offset", 0, 0xFFFFFF);
  auto comm = CommOption(args);
  if (!file || !offset || !comm) return kExitUsage;
  if (!data || data->empty() || data->size() > 0xFFFFFF)
    return UsageError(args.command, "the data are hex bytes");
  if (const int e = OpenFile(args, link, aid)) return e;
  if (*comm == kFileMode) {
    DataFile f;
    if (const int e = DescribeDataFile(link, *file, true, f)) return e;
    comm = f.comm;
  }
  unsigned char error = 0;
  const Progress progress("desfire-write", 0, "writing " + std::to_string(data->size()) + " bytes");
  int r = Desfire_WriteDataEx(link.adr(), kCid, *file, *comm, static_cast<unsigned>(*offset),
                              static_cast<unsigned>(data->size()), data->data(), &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Desfire_WriteDataEx (offset " + std::to_string(*offset) + ")", r);
  // A backup file keeps the data only once committed; a standard file has nothing pending (0x0C).
  r = Desfire_CommitTransaction(link.adr(), kCid, &error, link.port());
  if (r != RESULT_OK && r != 0x0C) return FailDesfire("Desfire_CommitTransaction", r);
  Emit(Record()
           .Str("family", "DESFire")
           .Hex("aid", aid)
           .Int("file", *file)
           .Int("offset", *offset)
           .Str("comm", CommName(*comm))
           .Int("written", static_cast<long long>(data->size())),
       std::to_string(data->size()) + " bytes written to file " + std::to_string(*file) + " of application " +
           Hex(aid));
  return kExitOk;
}

int DesfireMakeFile(const Args& args, Connection& link) {
  std::vector<unsigned char> aid;
  if (!ParseAid(args, args.positional[0], aid)) return kExitUsage;
  const auto file = NumberArg(args, args.positional[1], "a file number 0-15", 0, 15);
  const auto size = NumberArg(args, args.positional[2], "a file size 1-4096", 1, 4096);
  if (!file || !size) return kExitUsage;
  TypeACard card;
  if (const int e = FindDesfire(args, link, card)) return e;
  unsigned char error = 0;
  int r = Desfire_CreateApplication(link.adr(), kCid, aid.data(), 0x0F, 1, &error, link.port());
  if (r != RESULT_OK && r != kDuplicate) return FailDesfire("Desfire_CreateApplication " + Hex(aid), r);
  if (const int e = Select(link, aid)) return e;
  unsigned char access[2] = {0x00, 0x00}, file_size[3];  // every right: key 0 of the application
  Be3(file_size, *size);
  r = Desfire_CreateStdDataFile(link.adr(), kCid, *file, 0, access, file_size, &error, link.port());
  if (r != RESULT_OK) return FailDesfire("Desfire_CreateStdDataFile", r);
  Emit(Record().Str("family", "DESFire").Hex("aid", aid).Int("file", *file).Int("size", *size),
       "application " + Hex(aid) + " file " + std::to_string(*file) + ": " + std::to_string(*size) +
           " bytes, every right key 0");
  return kExitOk;
}

constexpr const char* kKeyHelp =
    "The card: the first DESFire card in the field, or the one --uid names. The key comes from\n"
    "standard input, never the command line; its option names its type:\n"
    "  --key -          two-key Triple DES, 16 hex bytes (equal halves: single DES); the default\n"
    "  --aes-key -      AES-128, 16 hex bytes (an EV1 session)\n"
    "  --3k3des-key -   three-key Triple DES, 24 hex bytes (an EV1 session)\n"
    "--ev2 authenticates with AuthenticateEV2First instead (an AES key; an EV2 session, as DESFire\n"
    "EV2/EV3 cards whose EV1 authentication is off need).\n"
    "--key-no N names the application key (default 0). --comm plain|mac|enc says how the data\n"
    "travel (default: as the file's settings say; plain where the right used is free). Data of any\n"
    "length go in as many frames as the card needs. Also spelt 'vorlex desfire read ...'.";

}  // namespace

std::vector<Command> DesfireCommands() {
  return {
      {"desfire-info",
       "[--uid UID]",
       "a DESFire card's version, free memory, applications and files",
       "Lists what the card shows without a key: the applications whose settings allow it, and the\n"
       "files of each.",
       {"--uid"},
       true,
       0,
       0,
       DesfireInfo},
      {"desfire-read",
       "AID FILE [--offset N] [--length N] [--key-no N] [--key - | --aes-key - | --3k3des-key -] "
       "[--ev2] [--comm plain|mac|enc] [--uid UID]",
       "read a DESFire data file with a key",
       kKeyHelp,
       {"--offset", "--length", "--key-no", "--key", "--aes-key", "--3k3des-key", "--ev2", "--comm", "--uid"},
       true,
       2,
       2,
       DesfireRead},
      {"desfire-write",
       "AID FILE HEX [--offset N] [--key-no N] [--key - | --aes-key - | --3k3des-key -] "
       "[--ev2] [--comm plain|mac|enc] [--uid UID]",
       "write a DESFire data file with a key",
       kKeyHelp,
       {"--offset", "--key-no", "--key", "--aes-key", "--3k3des-key", "--ev2", "--comm", "--uid"},
       true,
       3,
       3,
       DesfireWrite},
      {"desfire-mkfile",
       "AID FILE SIZE [--uid UID]",
       "create a standard data file (and its application)",
       "Creates application AID (one key, all zero, key settings 0x0F) unless it exists, then a\n"
       "standard data file of SIZE bytes whose every access right is key 0. Needs a card whose\n"
       "settings allow creating applications without its master key.",
       {"--uid"},
       true,
       3,
       3,
       DesfireMakeFile},
  };
}

}  // namespace cli
