// ISO14443A cards: activation over the cascade levels, finding a card by UID or by kind, and what
// SAK (and, for processor cards, the ATS) say a card is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"

namespace cli {

struct TypeACard {
  std::vector<unsigned char> uid;
  unsigned char atqa[2] = {0, 0};  // the request's answer: every card that answered overlays its ATQA
  unsigned char sak = 0;
};

inline constexpr int kReqa = 0x26, kWupa = 0x52;

// "MIFARE Classic 1K", "MIFARE Classic 4K", "MIFARE Ultralight", "ISO14443-4", or "ISO14443A".
const char* TypeAKind(unsigned char sak);
inline bool IsClassic(const TypeACard& c) { return c.sak == 0x08 || c.sak == 0x18; }
inline bool IsUltralight(const TypeACard& c) { return c.sak == 0x00; }
inline bool IsIso14443_4(const TypeACard& c) { return (c.sak & 0x20) != 0; }
// A DESFire card answers the RATS with one historical byte, 0x80. The ATS's length byte is the
// card's word: one past the `length` bytes that came describes no ATS.
inline bool IsDesfireAts(const unsigned char* ats, int length) {
  return length >= 2 && ats[0] >= 2 && ats[0] <= length && ats[ats[0] - 1] == 0x80;
}

// The outcome of one activation: the step that failed, its result and the card's error code.
struct Step {
  const char* name = nullptr;  // nullptr: the card is activated
  int result = 0;
  unsigned char error = 0;
};

// Request, then anticollision and select level by level while the SAK says the UID goes on.
Step Activate(Connection& link, int request_mode, TypeACard& card);

// The card of a known UID again, from idle or halt (after a failed authentication): a wake-up
// request and a select per cascade level, no anticollision. The other cards drop out again.
Step Reselect(Connection& link, TypeACard& card);

// Switches the reader to ISO14443A and activates the first card that `fits`, or with `uid` the card
// of that UID, halting the others on the way. `what` names the card sought in the message when none
// answers ("a MIFARE Classic card"). Returns kExitOk or the exit code after the message.
int FindTypeA(Connection& link, const std::vector<unsigned char>* uid,
              const std::function<bool(const TypeACard&)>& fits, const std::string& what, TypeACard& card);

// --uid of a type A card (4, 7 or 10 bytes): false after a usage error; nothing when not given.
bool ParseTypeAUid(const std::string& command, const std::string* text,
                   std::optional<std::vector<unsigned char>>& out);

}  // namespace cli
