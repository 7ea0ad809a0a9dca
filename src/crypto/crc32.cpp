#include "crypto/crc32.h"

namespace vorlex::crypto {

uint32_t DesfireCrc32(const uint8_t* bytes, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc;
}

}  // namespace vorlex::crypto
