// SRI512/SRI4K: find every card in the field with the 16-slot anticollision and read its UID.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "hex.h"
#include "result.h"
#include "vorlex.h"

namespace cli {

namespace {

// Card error codes that the scan expects: nobody answered, or several cards at once.
constexpr unsigned char kNoAnswer = 0x01, kCollision = 0x02;
constexpr int kSlots = 16, kMaxRounds = 8;

// One slot: the chip ID that answered alone, nothing when the slot was empty, collided=true when
// several answered. Any other failure ends the scan (returned as an exit code).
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

int SriScan(const Args&, Connection& link) {
  if (const int e = link.Connect()) return e;
  if (const int r = ChangeTo14443B(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443B", r);
  unsigned char id = 0, error = 0;
  // Brings every card into the inventory; its own answer is one chip ID or a collision.
  const int r = SRI512_4K_Initiate(link.adr(), &id, &error, link.port());
  if (r != RESULT_OK && r != kSriError) return Fail("SRI512_4K_Initiate", r);

  int found = 0;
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
        std::printf("chip ID %02X  UID %s\n", chip, Hex(uid, sizeof uid).c_str());
        ++found;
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
  std::printf("%d card%s\n", found, found == 1 ? "" : "s");
  if (collided) std::fprintf(stderr, "vorlex: some cards still collided after %d rounds\n", kMaxRounds);
  return kExitOk;
}

}  // namespace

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
  };
}

}  // namespace cli
