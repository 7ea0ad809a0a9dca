#include "core/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace vorlex::sim {

void SystemRandomBytes(uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t n = getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes from the system");
    out += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace vorlex::sim
