// ISO14443B mode: an ISO14443B card's ATQB and ATTRIB, then the SRI512/SRI4K slot anticollision,
// and a block of one SRI card read, written and read back.
#include <cstring>
#include <vector>

#include "demo.h"

namespace demo {
namespace {

constexpr int kSriError = 0x11;
constexpr unsigned char kCollision = 0x02;  // the emulated reader's code: cards answered at once

struct SriCard {
  unsigned char chip_id;
  unsigned char uid[8];
};

// Rounds of the 16-slot call and slot markers until a round where nothing answers. Each chip ID
// heard alone is selected (the card leaves the rounds) and asked for its UID; two cards that drew
// the same chip ID collide there and go back to the inventory.
std::vector<SriCard> SriAnticollision(Link& link) {
  std::vector<SriCard> cards;
  unsigned char id = 0, err = 0;
  SRI512_4K_Initiate(&link.adr, &id, &err, link.port);
  for (int round = 1; round <= 16; ++round) {
    std::vector<unsigned char> heard;
    bool collided = false;
    for (int slot = 0; slot < 16; ++slot) {
      const int result = slot == 0 ? SRI512_4K_PCall16(&link.adr, &id, &err, link.port)
                                   : SRI512_4K_SlotMarker(&link.adr, slot, &id, &err, link.port);
      if (result == RESULT_OK) heard.push_back(id);
      if (result == kSriError && err == kCollision) collided = true;
    }
    std::printf("    round %d: %zu chip ID(s) heard alone%s\n", round, heard.size(),
                collided ? ", a collision" : "");
    if (heard.empty() && !collided) break;
    for (unsigned char chip : heard) {
      SriCard card{chip, {}};
      if (SRI512_4K_Select(&link.adr, &card.chip_id, &err, link.port) != RESULT_OK) continue;
      if (SRI512_4K_GetUID(&link.adr, card.uid, &err, link.port) == RESULT_OK) {
        bool known = false;  // a card sent back to the inventory is found again, with a new chip ID
        for (SriCard& c : cards)
          if (std::memcmp(c.uid, card.uid, 8) == 0) c = card, known = true;
        if (!known) cards.push_back(card);
      } else {
        SRI512_4K_ResetToInventory(&link.adr, link.port);
      }
    }
  }
  return cards;
}

bool TypeBCard(Link& link) {
  unsigned char pupi[4], app[4], prot[3], cid = 0, mbli = 0, err = 0;
  if (!Report("ISO14443BRequest (AFI 00)",
              ISO14443BRequest(&link.adr, 0x00, 0, pupi, app, prot, &err, link.port)))
    return false;
  std::printf("    ATQB: PUPI %s, application data %s, protocol info %s\n", Hex(pupi, 4).c_str(),
              Hex(app, 4).c_str(), Hex(prot, 3).c_str());
  if (!Report("ISO14443BSelect (ATTRIB, CID 1)",
              ISO14443BSelect(&link.adr, pupi, 0x00, 0x08, 0x01, 0x01, 0x00, &cid, &mbli, &err, link.port)))
    return false;
  std::printf("    CID %d, MBLI %d\n", cid, mbli);
  unsigned char data[2] = {0x00, 0xB0}, resp[4];
  if (!Report("ISO14443BTransparentCmd 00 B0",
              ISO14443BTransparentCmd(&link.adr, 0, 0, 2, 4, data, resp, &err, link.port)))
    return false;
  std::printf("    the card answered %s\n", Hex(resp, 4).c_str());
  return Report("ISO14443BHalt", ISO14443BHalt(&link.adr, pupi, &err, link.port));
}

bool SriCards(Link& link) {
  std::printf("  SRI512/SRI4K slot anticollision\n");
  const std::vector<SriCard> cards = SriAnticollision(link);
  for (const SriCard& c : cards) std::printf("    chip ID %02X: UID %s\n", c.chip_id, Hex(c.uid, 8).c_str());
  if (cards.size() < 2) {
    std::printf("    expected two SRI cards, found %zu\n", cards.size());
    return false;
  }
  unsigned char id = cards[0].chip_id, err = 0, block[4], data[4] = {0xC0, 0xFF, 0xEE, 0x01};
  bool ok = Report("SRI512_4K_Select (first card)", SRI512_4K_Select(&link.adr, &id, &err, link.port));
  ok = ok && Report("SRI512_4K_ReadBlock 7", SRI512_4K_ReadBlock(&link.adr, 7, block, &err, link.port));
  if (ok) std::printf("    block 7: %s\n", Hex(block, 4).c_str());
  ok =
      ok && Report("SRI512_4K_WriteBlock 7 C0 FF EE 01", SRI512_4K_WriteBlock(&link.adr, 7, data, link.port));
  ok = ok && Report("SRI512_4K_ReadBlock 7", SRI512_4K_ReadBlock(&link.adr, 7, block, &err, link.port));
  if (ok) std::printf("    block 7 now: %s\n", Hex(block, 4).c_str());
  return Report("SRI512_4K_Completion", SRI512_4K_Completion(&link.adr, link.port)) && ok;
}

}  // namespace

bool Iso14443B(Link& link) {
  std::printf("\nISO14443B and SRI512/SRI4K\n");
  if (!Report("ChangeTo14443B", ChangeTo14443B(&link.adr, link.port))) return false;
  const bool type_b = TypeBCard(link);
  return SriCards(link) && type_b;
}

}  // namespace demo
