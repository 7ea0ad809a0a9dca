// SRI512/SRI4K: find every card in the field with the 16-slot anticollision, read and write blocks.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "sri.h"
#include "vorlex.h"

namespace cli {

namespace {

// Card error codes that the walk expects: nobody answered, or several cards at once.
constexpr unsigned char kNoAnswer = 0x01, kCollision = 0x02;
constexpr int kSlots = 16, kMaxRounds = 8;

// One slot: the chip ID that answered alone, nothing when the slot was empty, collided=true when
// several answered. Any other failure ends the walk (returned as an exit code).
int ListenSlot(Connection& link, int slot, std::vector<unsigned char>& ids, bool& collided) {
  unsigned char id = 0, error = 0;
  const int r = slot == 0 ? SRI512_4K_PCall16(link.adr(), &id, &error, link.port())
                          : SRI512_4K_SlotMarker(link.adr(), slot, &id, &error, link.port());
  if (r == RESULT_OK) {
    ids.push_back(id);
  } else if (r == kSriError && error == kCollision) {
    collided = true;
  } else if (r != kSriError || error != kNoAnswer) {
    return Fail(slot == 0 ? "SRI512_4K_PCall16" : "SRI512_4K_SlotMarker", r, kSriError, error);
  }
  return kExitOk;
}

Record SriRecord(unsigned char chip, const std::vector<unsigned char>& uid) {
  Record r;
  r.Str("family", "SRI").Hex("uid", uid).Int("chip_id", chip);
  return r;
}

int SriScan(const Args&, Connection& link) {
  int found = 0;
  bool all = true;
  const int e = SriWalk(
      link,
      [&](unsigned char chip, const std::vector<unsigned char>& uid) {
        Emit(SriRecord(chip, uid), "chip ID " + Hex(&chip, 1) + "  UID " + Hex(uid));
        ++found;
        return false;
      },
      all);
  if (e) return e;
  if (!JsonOutput()) std::printf("%d card%s\n", found, found == 1 ? "" : "s");
  if (!all) Note("some cards still collided after " + std::to_string(kMaxRounds) + " rounds");
  return kExitOk;
}

// The card --uid names (8 hex bytes as sri-scan lists them), or the first one: selected.
int SelectSri(const Args& args, Connection& link, unsigned char& chip, std::vector<unsigned char>& uid) {
  std::optional<std::vector<unsigned char>> wanted;
  if (const std::string* u = args.Value("--uid")) {
    wanted = ParseHex(*u);
    if (!wanted || wanted->size() != 8)
      return UsageError(args.command, "--uid needs the 8 UID bytes sri-scan lists");
  }
  bool all = true, got = false;
  const int e = SriWalk(
      link,
      [&](unsigned char c, const std::vector<unsigned char>& u) {
        if (wanted && u != *wanted) return false;
        chip = c;
        uid = u;
        return got = true;
      },
      all);
  if (e) return e;
  if (got) return kExitOk;
  Note(wanted ? "no SRI card with UID " + Hex(*wanted) + " answered" : "no SRI card in the field");
  return kExitFailure;
}

int SriRead(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  unsigned char chip = 0, data[4], error = 0;
  std::vector<unsigned char> uid;
  if (const int e = SelectSri(args, link, chip, uid)) return e;
  const int r = SRI512_4K_ReadBlock(link.adr(), *block, data, &error, link.port());
  if (r != RESULT_OK) return Fail("SRI512_4K_ReadBlock", r, kSriError, error);
  Emit(SriRecord(chip, uid).Int("block", *block).Hex("data", data, 4),
       "block " + std::to_string(*block) + "  " + Hex(data, 4) + "  \"" + Printable(data, 4) + "\"");
  return kExitOk;
}

int SriWrite(const Args& args, Connection& link) {
  const auto block = NumberArg(args, args.positional[0], "a block number 0-255", 0, 255);
  if (!block) return kExitUsage;
  auto data = ParseHex(args.positional[1]);
  if (!data || data->size() != 4) return UsageError(args.command, "an SRI block is 4 hex bytes");
  unsigned char chip = 0;
  std::vector<unsigned char> uid;
  if (const int e = SelectSri(args, link, chip, uid)) return e;
  const int r = SRI512_4K_WriteBlock(link.adr(), *block, data->data(), link.port());
  if (r != RESULT_OK) return Fail("SRI512_4K_WriteBlock", r);
  Emit(SriRecord(chip, uid).Int("block", *block).Hex("written", *data),
       "block " + std::to_string(*block) + " written: " + Hex(*data));
  return kExitOk;
}

}  // namespace

int SriWalk(Connection& link,
            const std::function<bool(unsigned char, const std::vector<unsigned char>&)>& visit,
            bool& all_found) {
  if (const int e = link.Connect()) return e;
  if (const int r = ChangeTo14443B(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443B", r);
  unsigned char id = 0, error = 0;
  // Brings every card into the inventory; its own answer is one chip ID or a collision.
  const int r = SRI512_4K_Initiate(link.adr(), &id, &error, link.port());
  if (r != RESULT_OK && r != kSriError) return Fail("SRI512_4K_Initiate", r);

  bool collided = true;
  // Each round draws new chip IDs; a card read is sent out of the exchange (completion), so the
  // cards that shared a slot meet fewer rivals in the next round.
  for (int round = 0; round < kMaxRounds && collided; ++round) {
    collided = false;
    std::vector<unsigned char> ids;
    for (int slot = 0; slot < kSlots; ++slot)
      if (const int e = ListenSlot(link, slot, ids, collided)) return e;
    for (unsigned char chip : ids) {
      unsigned char selected = chip, uid[8];
      const int sel = SRI512_4K_Select(link.adr(), &selected, &error, link.port());
      if (sel == kSriError) {
        collided = true;  // its chip ID answered twice, or the card left the field
        continue;
      }
      if (sel != RESULT_OK) return Fail("SRI512_4K_Select", sel, kSriError, error);
      const int got = SRI512_4K_GetUID(link.adr(), uid, &error, link.port());
      if (got == RESULT_OK) {
        if (visit(chip, std::vector<unsigned char>(uid, uid + 8))) {
          all_found = true;
          return kExitOk;
        }
        SRI512_4K_Completion(link.adr(), link.port());
      } else if (got == kSriError && error == kCollision) {
        // Two cards drew the same chip ID: back to the inventory, and they part in the next round.
        SRI512_4K_ResetToInventory(link.adr(), link.port());
        collided = true;
      } else {
        return Fail("SRI512_4K_GetUID", got, kSriError, error);
      }
    }
  }
  all_found = !collided;
  return kExitOk;
}

std::vector<Command> SriCommands() {
  return {
      {"sri-scan",
       "",
       "list the SRI512/SRI4K cards in the field (chip ID and UID)",
       "Switches the reader to ISO14443B and runs the 16-slot anticollision until every card has been\n"
       "read (at most 8 rounds). Each card read is sent out of the exchange; RF off or a mode change\n"
       "brings it back.",
       {},
       true,
       0,
       0,
       SriScan},
      {"sri-read",
       "BLOCK [--uid UID]",
       "read a block of an SRI512/SRI4K card",
       "The card: the first one the anticollision finds, or the one --uid names (8 hex bytes as\n"
       "sri-scan lists them).",
       {"--uid"},
       true,
       1,
       1,
       SriRead},
      {"sri-write",
       "BLOCK HEX [--uid UID]",
       "write a block of an SRI512/SRI4K card",
       "HEX: the 4 bytes, in the order the card reads them back. Blocks 0-4 hold one-time bits (a\n"
       "write only clears bits) and blocks 5-6 are counters that only count down.",
       {"--uid"},
       true,
       2,
       2,
       SriWrite},
  };
}

}  // namespace cli
