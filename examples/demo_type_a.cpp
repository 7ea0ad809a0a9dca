#include "demo_type_a.h"

#include <cstring>

namespace demo {

bool ActivateTypeA(Link& link, int mode, TypeACard& card) {
  using Anticoll = int(VORLEX_CALL*)(unsigned char*, int, unsigned char*, unsigned char*, int);
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static const Anticoll anticoll[] = {ISO14443AAnticollLevel1, ISO14443AAnticollLevel2,
                                      ISO14443AAnticollLevel3};
  static const Select select[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  unsigned char err = 0, part[4];
  if (ISO14443ARequest(&link.adr, mode, card.atqa, &err, link.port) != RESULT_OK) return false;
  card.uid_size = 0;
  for (int level = 0; level < 3; ++level) {
    if (anticoll[level](&link.adr, 0, part, &err, link.port) != RESULT_OK) return false;
    if (select[level](&link.adr, part, &card.sak, &err, link.port) != RESULT_OK) return false;
    const bool more = card.sak & kUidNotComplete;
    // Before the last level the first byte is the cascade tag 88.
    std::memcpy(card.uid + card.uid_size, part + (more ? 1 : 0), more ? 3 : 4);
    card.uid_size += more ? 3 : 4;
    if (!more) break;
  }
  return true;
}

}  // namespace demo
