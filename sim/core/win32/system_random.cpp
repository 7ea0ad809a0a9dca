#include "core/system_random.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

namespace vorlex::sim {

void SystemRandomBytes(uint8_t* out, size_t size) {
  while (size > 0) {
    const ULONG n = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (BCryptGenRandom(nullptr, out, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
      throw std::runtime_error("no random bytes from the system");
    out += n;
    size -= n;
  }
}

}  // namespace vorlex::sim
