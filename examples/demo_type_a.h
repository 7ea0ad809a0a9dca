// The ISO14443A activation that the Mifare and DESFire sections share.
#pragma once

#include "demo.h"

namespace demo {

constexpr int kReqa = 0x26, kWupa = 0x52;
// The SAK bit saying the UID goes on at the next cascade level.
constexpr unsigned char kUidNotComplete = 0x04;

struct TypeACard {
  unsigned char atqa[2];
  unsigned char uid[10];
  int uid_size;
  unsigned char sak;
};

// Request (kReqa or kWupa), then anticollision and select level by level while the SAK says the
// UID goes on, over at most the three cascade levels. False when a step fails; card.sak is the last
// select's, so with kUidNotComplete still set the UID did not complete.
bool ActivateTypeA(Link& link, int mode, TypeACard& card);

}  // namespace demo
