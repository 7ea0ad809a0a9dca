#include "desfire/session_keys.h"

#include <cstring>

#include "desfire/card_session.h"

namespace vorlex::desfire {

size_t SessionKeyOf(int key_type, bool single_des, const uint8_t* rnd_a, const uint8_t* rnd_b, uint8_t* out) {
  // Which 4-byte pieces of RndA and RndB, in pairs (A piece, B piece).
  size_t pieces[3];
  size_t count = 2;
  switch (key_type) {
    case kKey3K3Des:
      pieces[0] = 0, pieces[1] = 6, pieces[2] = 12, count = 3;
      break;
    case kKeyAes:
      pieces[0] = 0, pieces[1] = 12;
      break;
    default:
      pieces[0] = 0, pieces[1] = single_des ? 0 : 4;
      break;
  }
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(out + 8 * i, rnd_a + pieces[i], 4);
    std::memcpy(out + 8 * i + 4, rnd_b + pieces[i], 4);
  }
  return 8 * count;
}

}  // namespace vorlex::desfire
