// CRC-16 of the reader frames: reflected polynomial 0x8408, initial 0xFFFF, no final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::link {

uint16_t Crc16(const unsigned char* bytes, size_t n);

}  // namespace vorlex::link
