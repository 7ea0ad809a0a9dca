// The CRC32 that DESFire EV1 puts over plain data and new keys: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF and, unlike the common CRC-32, no final XOR.
#ifndef VORLEX_CRYPTO_CRC32_H
#define VORLEX_CRYPTO_CRC32_H

#include <cstddef>
#include <cstdint>

namespace vorlex::crypto {

// crc is the running value, so a CRC over pieces is DesfireCrc32(b, m, DesfireCrc32(a, n)). The
// bytes are often key material: computed bit by bit with masks, no table indexed by them.
uint32_t DesfireCrc32(const uint8_t* bytes, size_t n, uint32_t crc = 0xFFFFFFFFu);

}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_CRC32_H
