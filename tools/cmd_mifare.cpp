// Mifare Classic: activate a card over the ISO14443A cascade levels, authenticate a block's sector
// with a key given here, read the block. The key is never printed, and it is wiped once used.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "hex.h"
#include "result.h"
#include "secret.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr int kReqa = 0x26, kWupa = 0x52;
constexpr int kKeyA = 0x60, kKeyB = 0x61;
constexpr unsigned char kSakUidNotComplete = 0x04, kCascadeTag = 0x88;
constexpr unsigned char kNoCard = 0x01;  // the reader's code: no card answered
constexpr int kKeySize = 6, kBlockSize = 16, kMaxCards = 16;

struct Card {
  unsigned char uid[10];
  int uid_size = 0;
  unsigned char sak = 0;
};

// A Mifare key, wiped when it goes out of scope.
struct Key {
  unsigned char bytes[kKeySize];
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { Wipe(bytes, sizeof bytes); }
};

// The key from --key, or from the first line of standard input for "--key -" (which keeps it out of
// the process list and the shell history). False after a usage error.
bool ReadKey(const Args& args, Key& key) {
  std::string text = *args.Value("--key");
  if (text == "-" && !ReadSecretLine("key (6 hex bytes): ", text)) text.clear();
  auto bytes = ParseHex(text);
  Wipe(text);
  const bool ok = bytes && bytes->size() == kKeySize;
  if (ok) std::memcpy(key.bytes, bytes->data(), kKeySize);
  if (bytes) Wipe(bytes->data(), bytes->size());
  if (!ok)
    UsageError(args.command, "--key needs 6 hex bytes (12 digits), or - to read them from standard input");
  return ok;
}

// The outcome of one activation: the step that failed, its result and the card's error code.
struct Step {
  const char* name = nullptr;  // nullptr: the card is activated
  int result = RESULT_OK;
  unsigned char error = 0;
};

// Request, then anticollision and select level by level while the SAK says the UID goes on.
Step Activate(Connection& link, int request_mode, Card& card) {
  using Anticoll = int(VORLEX_CALL*)(unsigned char*, int, unsigned char*, unsigned char*, int);
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static constexpr Anticoll kAnticoll[] = {ISO14443AAnticollLevel1, ISO14443AAnticollLevel2,
                                           ISO14443AAnticollLevel3};
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  static constexpr const char* kAnticollName[] = {"ISO14443AAnticollLevel1", "ISO14443AAnticollLevel2",
                                                  "ISO14443AAnticollLevel3"};
  static constexpr const char* kSelectName[] = {"ISO14443ASelectLevel1", "ISO14443ASelectLevel2",
                                                "ISO14443ASelectLevel3"};
  Step step;
  unsigned char atqa[2], part[4];
  if ((step.result = ISO14443ARequest(link.adr(), request_mode, atqa, &step.error, link.port())) != RESULT_OK)
    return {"ISO14443ARequest", step.result, step.error};
  card.uid_size = 0;
  for (int level = 0; level < 3; ++level) {
    if ((step.result = kAnticoll[level](link.adr(), 0, part, &step.error, link.port())) != RESULT_OK)
      return {kAnticollName[level], step.result, step.error};
    if ((step.result = kSelect[level](link.adr(), part, &card.sak, &step.error, link.port())) != RESULT_OK)
      return {kSelectName[level], step.result, step.error};
    // Before the last level the four bytes are the cascade tag and three UID bytes.
    const bool more = (card.sak & kSakUidNotComplete) != 0 && part[0] == kCascadeTag;
    std::memcpy(card.uid + card.uid_size, part + (more ? 1 : 0), more ? 3 : 4);
    card.uid_size += more ? 3 : 4;
    if (!more) return step;
  }
  return {"activation (the UID did not end after three cascade levels)", RESULT_BAD_RESPONSE, 0};
}

// The first card that answers, or with --uid the card of that UID (halting the others on the way).
int FindCard(Connection& link, const std::vector<unsigned char>* wanted, Card& card) {
  int mode = kWupa;  // the first request also wakes cards that an earlier run left halted
  for (int tries = 0; tries < kMaxCards; ++tries, mode = kReqa) {
    const Step step = Activate(link, mode, card);
    if (step.name != nullptr) {
      // Every card that answered was another one and is halted now.
      if (wanted != nullptr && tries > 0 && step.result == kIso14443AError && step.error == kNoCard) break;
      return Fail(step.name, step.result, kIso14443AError, step.error);
    }
    if (wanted == nullptr || (wanted->size() == static_cast<size_t>(card.uid_size) &&
                              std::memcmp(wanted->data(), card.uid, card.uid_size) == 0))
      return kExitOk;
    unsigned char error = 0;
    ISO14443AHalt(link.adr(), &error, link.port());
  }
  std::fprintf(stderr, "vorlex: no card with UID %s answered\n", Hex(*wanted).c_str());
  return kExitFailure;
}

int MifareRead(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  std::optional<std::vector<unsigned char>> wanted;
  if (const std::string* uid = args.Value("--uid")) {
    wanted = ParseHex(*uid);
    if (!wanted || (wanted->size() != 4 && wanted->size() != 7 && wanted->size() != 10))
      return UsageError(args.command, "--uid needs a UID of 4, 7 or 10 hex bytes");
  }
  if (!args.Has("--key")) return UsageError(args.command, "mifare-read needs --key");
  Key key;
  if (!ReadKey(args, key)) return kExitUsage;
  if (const int e = link.Connect()) return e;

  if (const int r = ChangeTo14443A(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443A", r);
  Card card;
  if (const int e = FindCard(link, wanted ? &*wanted : nullptr, card)) return e;
  std::printf("card UID %s  SAK %02X\n", Hex(card.uid, card.uid_size).c_str(), card.sak);
  const bool key_b = args.Has("--key-b");
  unsigned char data[kBlockSize], error = 0;
  int r = ISO14443AAuthKey(link.adr(), key_b ? kKeyB : kKeyA, *block, key.bytes, &error, link.port());
  if (r != RESULT_OK)
    return Fail(key_b ? "ISO14443AAuthKey (key B)" : "ISO14443AAuthKey (key A)", r, kIso14443AError, error);
  r = ISO14443ARead(link.adr(), *block, data, &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443ARead", r, kIso14443AError, error);
  std::printf("block %d  %s  \"%s\"\n", *block, Hex(data, kBlockSize).c_str(),
              Printable(data, kBlockSize).c_str());
  return kExitOk;
}

}  // namespace

std::vector<Command> MifareCommands() {
  return {
      {"mifare-read",
       "BLOCK --key HEX [--key-b] [--uid UID]",
       "read a Mifare Classic block with a given key",
       "Switches the reader to ISO14443A, activates the first card that answers (or, with --uid, the\n"
       "card of that UID) through its cascade levels, authenticates BLOCK's sector with the key and\n"
       "reads the block.\n"
       "  --key HEX   the 6-byte key; --key - reads it from standard input instead (a key on the\n"
       "              command line can be seen by other users and stays in the shell history)\n"
       "  --key-b     the key is key B (default key A)\n"
       "  --uid UID   the card to read (4, 7 or 10 hex bytes)\n"
       "The key is never printed.",
       {"--key", "--key-b", "--uid"},
       true,
       1,
       1,
       MifareRead},
  };
}

}  // namespace cli
