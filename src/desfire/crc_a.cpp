#include "desfire/crc_a.h"

#include <cstdint>

namespace vorlex::desfire {

void GetCRC_A(unsigned char* buf, int n) {
  uint16_t crc = 0x6363;
  for (int i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>(buf[i] ^ (crc & 0xFF));
    b = static_cast<uint8_t>(b ^ (b << 4));
    crc = static_cast<uint16_t>((crc >> 8) ^ (b << 8) ^ (b << 3) ^ (b >> 4));
  }
  buf[n > 0 ? n : 0] = static_cast<unsigned char>(crc & 0xFF);
  buf[(n > 0 ? n : 0) + 1] = static_cast<unsigned char>(crc >> 8);
}

}  // namespace vorlex::desfire
