#include "desfire/crc_a.h"

#include <cstdint>

namespace vorlex::desfire {

uint16_t CrcA(const unsigned char* bytes, size_t n) {
  uint16_t crc = 0x6363;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i] ^ (crc & 0xFF));
    b = static_cast<uint8_t>(b ^ (b << 4));
    crc = static_cast<uint16_t>((crc >> 8) ^ (b << 8) ^ (b << 3) ^ (b >> 4));
  }
  return crc;
}

void GetCRC_A(unsigned char* buf, int n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  const uint16_t crc = CrcA(buf, count);
  buf[count] = static_cast<unsigned char>(crc & 0xFF);
  buf[count + 1] = static_cast<unsigned char>(crc >> 8);
}

}  // namespace vorlex::desfire
