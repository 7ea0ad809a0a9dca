// The walks of the proximity families, which find one card at a time: ISO14443A (request, the
// cascade, halt), ISO14443B (anticollision over 16 slots, halt) and SRI (initiate, the 16-slot
// call when cards collide, completion).
#include <vector>

#include "events/walk.h"
#include "link/command.h"

namespace vorlex::events {
namespace {

constexpr int kModeIso14443A = 0x05, kModeIso14443B = 0x09;
// Card error codes the walks expect: nobody answered, several cards at once.
constexpr unsigned char kNoCard = 0x01, kCollision = 0x02;
constexpr int kMaxCards = 32;  // a field holds fewer; a bound for a card that answers forever
constexpr int kWupa = 0x52, kReqa = 0x26;
constexpr unsigned char kSakUidNotComplete = 0x04, kCascadeTag = 0x88;
constexpr int kWupbSixteenSlots = 0x0C;  // REQB parameter: WUPB, 2^4 slots
constexpr int kSriSlots = 16;

bool CardSays(int result, int family_status, unsigned char error, unsigned char code) {
  return result == family_status && error == code;
}

using Anticoll = int(VORLEX_CALL*)(unsigned char*, int, unsigned char*, unsigned char*, int);
using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);

// The cascade after a request: the UID (cascade tags left out) and the last level's SAK.
int Cascade(Walk& walk, std::vector<unsigned char>& uid, unsigned char& sak, unsigned char& error) {
  static constexpr Anticoll kAnticoll[] = {ISO14443AAnticollLevel1, ISO14443AAnticollLevel2,
                                           ISO14443AAnticollLevel3};
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  for (int level = 0; level < 3; ++level) {
    unsigned char part[4];
    if (const int r = kAnticoll[level](walk.adr(), 0, part, &error, walk.port()); r != RESULT_OK) return r;
    if (const int r = kSelect[level](walk.adr(), part, &sak, &error, walk.port()); r != RESULT_OK) return r;
    const bool more = (sak & kSakUidNotComplete) != 0 && part[0] == kCascadeTag;
    uid.insert(uid.end(), part + (more ? 1 : 0), part + 4);
    if (!more) return RESULT_OK;
  }
  return RESULT_BAD_RESPONSE;  // a UID that does not end after three levels
}

// One SRI card by its chip ID: selected, its UID read, completed (silent until the field is
// reset). A chip ID two cards share sends them back to the inventory to draw again.
int ServeSri(Walk& walk, unsigned char chip) {
  unsigned char error = 0, uid[8];
  const int selected = SRI512_4K_Select(walk.adr(), &chip, &error, walk.port());
  if (selected == link::kSri) return RESULT_OK;  // gone, or its ID answered twice: next time
  if (selected != RESULT_OK) return selected;
  const int got = SRI512_4K_GetUID(walk.adr(), uid, &error, walk.port());
  if (CardSays(got, link::kSri, error, kCollision))
    return SRI512_4K_ResetToInventory(walk.adr(), walk.port());
  if (got != RESULT_OK) return got;
  if (!walk.Seen(VORLEX_WATCH_SRI, uid, 8)) walk.Add(VORLEX_WATCH_SRI, uid, 8, &chip, 1);
  return SRI512_4K_Completion(walk.adr(), walk.port());
}

}  // namespace

int WalkIso14443A(Walk& walk) {
  // Halted cards answer only a wake-up, and one a wake-up woke goes back to halt when another is
  // selected: only a fresh field lets REQA reach every card in turn.
  if (const int r = walk.SwitchTo(kModeIso14443A, ChangeTo14443A, true); r != RESULT_OK) return r;
  for (int n = 0; n < kMaxCards; ++n) {
    unsigned char atqa[2], error = 0, sak = 0;
    const int r = ISO14443ARequest(walk.adr(), n == 0 ? kWupa : kReqa, atqa, &error, walk.port());
    if (CardSays(r, link::kIso14443A, error, kNoCard)) return RESULT_OK;
    if (r != RESULT_OK) return r;
    std::vector<unsigned char> uid;
    if (const int c = Cascade(walk, uid, sak, error); c != RESULT_OK) return c;
    const unsigned char info[3] = {atqa[0], atqa[1], sak};
    if (!walk.Seen(VORLEX_WATCH_ISO14443A, uid.data(), static_cast<int>(uid.size())))
      walk.Add(VORLEX_WATCH_ISO14443A, uid.data(), static_cast<int>(uid.size()), info, sizeof info);
    // Halted, it stays out of the requests that find the others.
    if (const int h = ISO14443AHalt(walk.adr(), &error, walk.port()); h != RESULT_OK && h != link::kIso14443A)
      return h;
  }
  return RESULT_OK;
}

int WalkIso14443B(Walk& walk) {
  if (const int r = walk.SwitchTo(kModeIso14443B, ChangeTo14443B); r != RESULT_OK) return r;
  // The first anticollision wakes the cards the last round halted; halted again, each stays out
  // of the ones after it.
  for (int n = 0; n < kMaxCards; ++n) {
    unsigned char pupi[4], app[4], prot[3], error = 0;
    const int r = ISO14443BAnticoll(walk.adr(), 0x00, n == 0 ? kWupbSixteenSlots : 0x00, pupi, app, prot,
                                    &error, walk.port());
    if (CardSays(r, link::kIso14443B, error, kNoCard)) return RESULT_OK;
    if (CardSays(r, link::kIso14443B, error, kCollision)) continue;  // new slots next time
    if (r != RESULT_OK) return r;
    const unsigned char info[7] = {app[0], app[1], app[2], app[3], prot[0], prot[1], prot[2]};
    if (!walk.Seen(VORLEX_WATCH_ISO14443B, pupi, 4))
      walk.Add(VORLEX_WATCH_ISO14443B, pupi, 4, info, sizeof info);
    if (const int h = ISO14443BHalt(walk.adr(), pupi, &error, walk.port());
        h != RESULT_OK && h != link::kIso14443B)
      return h;
  }
  return RESULT_OK;
}

int WalkSri(Walk& walk) {
  // Completed cards stay silent until the field is reset.
  if (const int r = walk.SwitchTo(kModeIso14443B, ChangeTo14443B, true); r != RESULT_OK) return r;
  for (int n = 0; n < kMaxCards; ++n) {
    unsigned char chip = 0, error = 0;
    // Ready and inventory cards draw a chip ID; one that answers alone is served at once, which
    // costs one exchange where the 16-slot call costs sixteen.
    const int r = SRI512_4K_Initiate(walk.adr(), &chip, &error, walk.port());
    if (CardSays(r, link::kSri, error, kNoCard)) return RESULT_OK;
    if (r == RESULT_OK) {
      if (const int s = ServeSri(walk, chip); s != RESULT_OK) return s;
      continue;
    }
    if (!CardSays(r, link::kSri, error, kCollision)) return r;
    std::vector<unsigned char> chips;
    for (int slot = 0; slot < kSriSlots; ++slot) {
      const int s = slot == 0 ? SRI512_4K_PCall16(walk.adr(), &chip, &error, walk.port())
                              : SRI512_4K_SlotMarker(walk.adr(), slot, &chip, &error, walk.port());
      if (s == RESULT_OK)
        chips.push_back(chip);
      else if (s != link::kSri)
        return s;
    }
    for (unsigned char c : chips)
      if (const int s = ServeSri(walk, c); s != RESULT_OK) return s;
  }
  return RESULT_OK;
}

}  // namespace vorlex::events
