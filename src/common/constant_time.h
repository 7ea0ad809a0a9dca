// Comparing a MAC or a cryptogram the card sent with the one expected: the time taken must not tell
// how many leading bytes matched, or a forger could find a valid MAC byte by byte. Below every layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::common {

// True when a[0..n) equals b[0..n); reads all n bytes of both whatever they hold.
inline bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t n) {
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) {
    diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  }
  return diff == 0;
}

}  // namespace vorlex::common
