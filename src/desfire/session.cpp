#include "desfire/session.h"

#include <cstring>

#include "link/state.h"
#include "vorlex.h"

namespace vorlex::desfire {

void SessionCryptogram(link::Context& context, const unsigned char* plain, int n, unsigned char* out) {
  if (out != plain) std::memmove(out, plain, static_cast<size_t>(n));
  Des(context.SessionKey, 16, out, n, out, 1, 0);
}

}  // namespace vorlex::desfire
