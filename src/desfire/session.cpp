#include "desfire/session.h"

#include <cstring>

#include "common/wipe.h"
#include "vorlex.h"

namespace vorlex::desfire {

void SessionCryptogram(const unsigned char* key, const unsigned char* plain, int n, unsigned char* out) {
  if (out != plain) std::memmove(out, plain, static_cast<size_t>(n));
  unsigned char k[16];
  std::memcpy(k, key, sizeof k);
  Des(k, 16, out, n, out, 1, 0);
  common::Wipe(k);
}

}  // namespace vorlex::desfire
