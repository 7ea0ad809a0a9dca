// Mifare Classic: read, write and value blocks, dump a card to a file and restore it. Every command
// activates the first Classic card in the field (or the card --uid names) and authenticates each
// sector it touches with the key read from standard input (key A, or key B with --key-b).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "hex.h"
#include "keys.h"
#include "output.h"
#include "progress.h"
#include "result.h"
#include "type_a.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr int kKeyA = 0x60, kKeyB = 0x61;
constexpr int kKeySize = 6, kBlockSize = 16, kMaxKeys = 32;

// Blocks 0-127 sit in sectors of 4, those above (4K only) in sectors of 16.
int SectorOf(int block) { return block < 128 ? block / 4 : 32 + (block - 128) / 16; }
int FirstBlock(int sector) { return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16; }
int TrailerOf(int sector) { return sector < 32 ? FirstBlock(sector) + 3 : FirstBlock(sector) + 15; }
bool IsTrailer(int block) { return TrailerOf(SectorOf(block)) == block; }
int BlockCount(const TypeACard& card) { return card.sak == 0x18 ? 256 : 64; }

// Access bits C1-C3 of each of the four groups stand in bytes 6-8 beside their inverse; a trailer
// whose bits disagree locks its sector for good on a real card.
bool AccessBitsConsistent(const unsigned char* trailer) {
  const int b6 = trailer[6], b7 = trailer[7], b8 = trailer[8];
  return ((b6 & 0x0F) ^ (b7 >> 4)) == 0x0F && ((b6 >> 4) ^ (b8 & 0x0F)) == 0x0F &&
         ((b7 & 0x0F) ^ (b8 >> 4)) == 0x0F;
}

// A card being worked on: activated, and authenticated for one sector at a time.
class Session {
 public:
  Session(const Args& args, Connection& link) : args_(args), link_(link) {}

  // Reads --uid and the keys, then activates the card. Exit code, kExitOk when ready.
  int Start() {
    if (!ParseTypeAUid(args_.command, args_.Value("--uid"), uid_)) return kExitUsage;
    if (!keys_.Read(args_, kKeySize, kMaxKeys, args_.Has("--key-b") ? "Mifare key B" : "Mifare key A"))
      return kExitUsage;
    return Activate();
  }

  // Authenticates the sector of `block` with the first key that opens it. kExitOk, or the failure.
  int Open(int block) {
    const int sector = SectorOf(block);
    if (sector == open_sector_) return kExitOk;
    const bool key_b = args_.Has("--key-b");
    int r = RESULT_OK;
    unsigned char error = 0;
    // The keys that opened the most sectors so far first; among equals the one that opened a sector
    // first, then the order given: a card mostly keeps one key, and each key that fails costs a
    // wake-up of the card.
    const std::size_t n = keys_.all().size();
    opened_.resize(n, 0);
    first_opened_.resize(n, kNever);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return opened_[a] != opened_[b] ? opened_[a] > opened_[b] : first_opened_[a] < first_opened_[b];
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0)  // a failed authentication leaves the card idle: wake it again
        if (const int e = Wake()) return e;
      std::vector<unsigned char> key = keys_.all()[order[i]];
      r = ISO14443AAuthKey(link_.adr(), key_b ? kKeyB : kKeyA, block, key.data(), &error, link_.port());
      std::memset(key.data(), 0, key.size());
      if (r == RESULT_OK) {
        open_sector_ = sector;
        if (opened_[order[i]]++ == 0) first_opened_[order[i]] = sectors_opened_;
        ++sectors_opened_;
        return kExitOk;
      }
      if (r != kIso14443AError) break;
    }
    open_sector_ = -1;
    return Fail(std::string("ISO14443AAuthKey (") + (key_b ? "key B" : "key A") + ", sector " +
                    std::to_string(sector) + ")",
                r, kIso14443AError, error);
  }

  // After a failed sector (a dump goes on with the next): the card must be activated again.
  int Recover() {
    open_sector_ = -1;
    return Wake();
  }

  const TypeACard& card() const { return card_; }

 private:
  // The card found before, woken and selected by its UID (two requests for a 4-byte UID); a full
  // activation when that fails.
  int Wake() {
    if (card_.uid.empty() || Reselect(link_, card_).name != nullptr) return Activate();
    return kExitOk;
  }

  int Activate() {
    // Once found, the same card again (a failed authentication leaves it idle).
    const std::vector<unsigned char> keep = uid_ ? *uid_ : card_.uid;
    const int e = FindTypeA(link_, keep.empty() ? nullptr : &keep, IsClassic, "MIFARE Classic card", card_);
    if (e == kExitOk && !announced_) {
      announced_ = true;
      Emit(Record()
               .Str("family", "ISO14443A")
               .Hex("uid", card_.uid)
               .Int("sak", card_.sak)
               .Str("type", TypeAKind(card_.sak)),
           "card " + Hex(card_.uid) + "  SAK " + Hex(&card_.sak, 1) + "  " + TypeAKind(card_.sak));
    }
    return e;
  }

  const Args& args_;
  Connection& link_;
  std::optional<std::vector<unsigned char>> uid_;
  Keys keys_;
  TypeACard card_;
  int open_sector_ = -1;
  static constexpr int kNever = 1 << 30;
  std::vector<int> opened_;        // the sectors each key opened
  std::vector<int> first_opened_;  // the count of sectors opened before each key opened its first
  int sectors_opened_ = 0;
  bool announced_ = false;
};

void EmitBlock(int block, const unsigned char* data) {
  Emit(Record().Int("block", block).Hex("data", data, kBlockSize), "block " + std::to_string(block) + "  " +
                                                                       Hex(data, kBlockSize) + "  \"" +
                                                                       Printable(data, kBlockSize) + "\"");
}

int MifareRead(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  Session s(args, link);
  if (const int e = s.Start()) return e;
  if (*block >= BlockCount(s.card()))
    return UsageError(args.command, "the card has no block " + std::to_string(*block));
  if (const int e = s.Open(*block)) return e;
  unsigned char data[kBlockSize], error = 0;
  const int r = ISO14443ARead(link.adr(), *block, data, &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443ARead", r, kIso14443AError, error);
  EmitBlock(*block, data);
  return kExitOk;
}

int MifareWrite(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 1-255", 1, 255);
  if (!block) return kExitUsage;
  auto data = ParseHex(args.positional[1]);
  if (!data || data->size() != kBlockSize) return UsageError(args.command, "a block is 16 hex bytes");
  if (IsTrailer(*block) && !args.Has("--write-trailers"))
    return UsageError(args.command, "block " + std::to_string(*block) +
                                        " is a sector trailer: a bad one locks the sector for good; give "
                                        "--write-trailers to write it");
  if (IsTrailer(*block) && !AccessBitsConsistent(data->data()))
    return UsageError(args.command, "the trailer's access bits disagree with their inverse (bytes 6-8)");
  Session s(args, link);
  if (const int e = s.Start()) return e;
  if (const int e = s.Open(*block)) return e;
  unsigned char error = 0;
  const int r = ISO14443AWrite(link.adr(), *block, data->data(), &error, link.port());
  if (r != RESULT_OK) return Fail("ISO14443AWrite", r, kIso14443AError, error);
  Emit(Record().Int("block", *block).Hex("written", *data),
       "block " + std::to_string(*block) + " written: " + Hex(*data));
  return kExitOk;
}

int MifareValue(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 1-255", 1, 255);
  if (!block) return kExitUsage;
  const std::string& op = args.positional[1];
  const bool get = op == "get";
  if (!get && op != "set" && op != "inc" && op != "dec")
    return UsageError(args.command, "the operation is get, set N, inc N or dec N");
  if (get != (args.positional.size() == 2))
    return UsageError(args.command, op + (get ? " takes no amount" : " needs an amount"));
  // A value written into a sector trailer would overwrite its keys and access bits.
  if (IsTrailer(*block))
    return UsageError(args.command,
                      "block " + std::to_string(*block) + " is a sector trailer, no value block");
  long amount = 0;
  if (!get) {
    const auto v = ParseNumber(args.positional[2], op == "set" ? -2147483648L : 0, 2147483647L);
    if (!v)
      return UsageError(args.command, "'" + args.positional[2] + "' is not a 32-bit " +
                                          (op == "set" ? "value" : "amount 0 or more"));
    amount = *v;
  }
  Session s(args, link);
  if (const int e = s.Start()) return e;
  if (const int e = s.Open(*block)) return e;
  int value = static_cast<int>(amount);
  unsigned char error = 0;
  int r = RESULT_OK;
  const char* step = "ISO14443AReadValue";
  if (op == "set") {
    step = "ISO14443AInitValue";
    r = ISO14443AInitValue(link.adr(), *block, &value, &error, link.port());
  } else if (!get) {
    step = op == "inc" ? "ISO14443AIncrement" : "ISO14443ADecrement";
    r = (op == "inc" ? ISO14443AIncrement : ISO14443ADecrement)(link.adr(), *block, &value, &error,
                                                                link.port());
    if (r == RESULT_OK) {
      step = "ISO14443ATransfer";
      r = ISO14443ATransfer(link.adr(), *block, &error, link.port());
    }
  }
  if (r == RESULT_OK) {
    step = "ISO14443AReadValue";
    r = ISO14443AReadValue(link.adr(), *block, &value, &error, link.port());
  }
  if (r != RESULT_OK) return Fail(step, r, kIso14443AError, error);
  Emit(Record().Int("block", *block).Int("value", value),
       "block " + std::to_string(*block) + "  value " + std::to_string(value));
  return kExitOk;
}

bool JsonPath(const std::string& path) { return path.size() > 5 && path.substr(path.size() - 5) == ".json"; }

int MifareDump(const Args& args, Connection& link) {
  const std::string& path = args.positional[0];
  Session s(args, link);
  if (const int e = s.Start()) return e;
  const int blocks = BlockCount(s.card());
  std::vector<unsigned char> image(static_cast<std::size_t>(blocks) * kBlockSize, 0);
  std::map<int, bool> read;
  int unread = 0;
  Progress progress("mifare-dump", SectorOf(blocks - 1) + 1, "sectors");
  for (int sector = 0; FirstBlock(sector) < blocks; progress.Update(++sector)) {
    if (s.Open(FirstBlock(sector)) != kExitOk) {
      unread += TrailerOf(sector) - FirstBlock(sector) + 1;
      if (const int e = s.Recover()) return e;
      continue;
    }
    for (int b = FirstBlock(sector); b <= TrailerOf(sector); ++b) {
      unsigned char error = 0;
      const int r = ISO14443ARead(link.adr(), b, image.data() + b * kBlockSize, &error, link.port());
      if (r != RESULT_OK)
        return Fail("ISO14443ARead (block " + std::to_string(b) + ")", r, kIso14443AError, error);
      read[b] = true;
    }
  }
  // A binary image has no way to mark blocks it lacks: restored, they would be written as zeros.
  if (unread > 0 && !JsonPath(path)) {
    std::fprintf(stderr,
                 "vorlex: %d blocks are in sectors the keys did not open; a binary dump cannot mark them, so "
                 "%s was not written (a .json dump leaves them out)\n",
                 unread, path.c_str());
    return kExitFailure;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (JsonPath(path)) {
    nlohmann::ordered_json j = {
        {"family", "ISO14443A"}, {"type", TypeAKind(s.card().sak)}, {"uid", Hex(s.card().uid)}};
    nlohmann::ordered_json bl = nlohmann::ordered_json::object();
    for (const auto& [b, ok] : read) bl[std::to_string(b)] = Hex(image.data() + b * kBlockSize, kBlockSize);
    j["blocks"] = bl;
    out << j.dump(2) << "\n";
  } else {
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "vorlex: cannot write %s\n", path.c_str());
    return kExitFailure;
  }
  Emit(
      Record().Str("file", path).Int("blocks", static_cast<long long>(read.size())).Int("unread", unread),
      std::to_string(read.size()) + " blocks written to " + path +
          (unread > 0 ? " (" + std::to_string(unread) + " in sectors the keys did not open, left out)" : ""));
  return unread > 0 ? kExitFailure : kExitOk;
}

// A dump file as block number -> 16 bytes; "" or what is wrong with it.
std::string LoadDump(const std::string& path, std::map<int, std::vector<unsigned char>>& blocks) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (JsonPath(path)) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("blocks") || !j["blocks"].is_object())
      return path + ": not a dump (a JSON object with \"blocks\")";
    for (const auto& [key, value] : j["blocks"].items()) {
      const auto n = ParseNumber(key, 0, 255);
      const auto bytes = value.is_string() ? ParseHex(value.get<std::string>()) : std::nullopt;
      if (!n || !bytes || bytes->size() != kBlockSize)
        return path + ": block \"" + key + "\" is not 16 hex bytes";
      blocks[static_cast<int>(*n)] = *bytes;
    }
    return "";
  }
  if (text.size() != 64 * kBlockSize && text.size() != 256 * kBlockSize)
    return path + ": a binary dump holds 1024 or 4096 bytes, not " + std::to_string(text.size());
  for (std::size_t b = 0; b * kBlockSize < text.size(); ++b)
    blocks[static_cast<int>(b)] =
        std::vector<unsigned char>(text.begin() + static_cast<std::ptrdiff_t>(b * kBlockSize),
                                   text.begin() + static_cast<std::ptrdiff_t>((b + 1) * kBlockSize));
  return "";
}

int MifareRestore(const Args& args, Connection& link) {
  std::map<int, std::vector<unsigned char>> blocks;
  if (const std::string bad = LoadDump(args.positional[0], blocks); !bad.empty())
    return UsageError(args.command, bad);
  const bool trailers = args.Has("--write-trailers");
  for (const auto& [b, data] : blocks)
    if (IsTrailer(b) && trailers && !AccessBitsConsistent(data.data()))
      return UsageError(args.command,
                        "block " + std::to_string(b) +
                            ": the trailer's access bits disagree with their inverse; nothing written");
  Session s(args, link);
  if (const int e = s.Start()) return e;
  if (!blocks.empty() && blocks.rbegin()->first >= BlockCount(s.card()))
    return UsageError(args.command, "the dump has block " + std::to_string(blocks.rbegin()->first) +
                                        "; the card ends at block " +
                                        std::to_string(BlockCount(s.card()) - 1) + ": nothing written");
  int written = 0, skipped = 0;
  Progress progress("mifare-restore", static_cast<long>(blocks.size()), "blocks");
  for (const auto& [b, data] : blocks) {
    progress.Update(written + skipped);
    if (b == 0 || (IsTrailer(b) && !trailers)) {  // the manufacturer block is read-only
      ++skipped;
      continue;
    }
    if (const int e = s.Open(b)) return e;
    unsigned char error = 0;
    std::vector<unsigned char> bytes = data;
    const int r = ISO14443AWrite(link.adr(), b, bytes.data(), &error, link.port());
    if (r != RESULT_OK)
      return Fail("ISO14443AWrite (block " + std::to_string(b) + ")", r, kIso14443AError, error);
    ++written;
  }
  Emit(Record().Int("written", written).Int("skipped", skipped),
       std::to_string(written) + " blocks written, " + std::to_string(skipped) + " skipped (block 0" +
           (trailers ? "" : " and the sector trailers: --write-trailers writes those") + ")");
  return kExitOk;
}

constexpr const char* kKeyHelp =
    "The card: the first MIFARE Classic card in the field, or the one --uid names (4, 7 or 10 hex\n"
    "bytes). The key comes from standard input, never the command line: typed at a prompt (not\n"
    "shown), or piped, one key a line (several lines: each sector is tried with each key). --key -\n"
    "says the same. --key-b: the keys are keys B (default A). Keys are never printed.";

}  // namespace

std::vector<Command> MifareCommands() {
  const std::vector<std::string_view> opts = {"--key", "--key-b", "--uid"};
  return {
      {"mifare-read", "BLOCK [--key -] [--key-b] [--uid UID]", "read a MIFARE Classic block", kKeyHelp, opts,
       true, 1, 1, MifareRead},
      {"mifare-write",
       "BLOCK HEX [--write-trailers] [--key -] [--key-b] [--uid UID]",
       "write a MIFARE Classic block",
       "HEX: the 16 bytes. A sector trailer (keys and access bits) is written only with\n"
       "--write-trailers, and only when its access bits agree with their inverse.\n",
       {"--key", "--key-b", "--uid", "--write-trailers"},
       true,
       2,
       2,
       MifareWrite},
      {"mifare-value", "BLOCK get|set N|inc N|dec N [--key -] [--key-b] [--uid UID]",
       "read, set, increment or decrement a MIFARE Classic value block",
       "set writes the block as a value block; inc and dec change it and transfer the result back\n"
       "into the block. Each prints the value the block then holds.",
       opts, true, 2, 3, MifareValue},
      {"mifare-dump", "FILE [--key -] [--key-b] [--uid UID]", "read a whole MIFARE Classic card into a file",
       "FILE ending in .json: {\"family\", \"type\", \"uid\", \"blocks\": {\"0\": \"16 hex bytes\", ...}}\n"
       "with the blocks read; any other name: the binary form, every block's 16 bytes in order (1024\n"
       "or 4096 bytes), zero where a sector could not be opened. Key A reads as zeros in the trailers.\n"
       "Exit status 1 when a sector could not be read.",
       opts, true, 1, 1, MifareDump},
      {"mifare-restore",
       "FILE [--write-trailers] [--key -] [--key-b] [--uid UID]",
       "write a dump file back to a MIFARE Classic card",
       "Writes every data block of the file (binary or .json, as mifare-dump writes them) but block 0.\n"
       "Sector trailers are skipped unless --write-trailers is given: a bad trailer locks its sector\n"
       "for good, and a dump holds key A as zeros.",
       {"--key", "--key-b", "--uid", "--write-trailers"},
       true,
       1,
       1,
       MifareRestore},
  };
}

}  // namespace cli
