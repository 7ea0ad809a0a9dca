// The check value of DESFire's enciphered plain blocks: CRC_A of ISO/IEC 14443-3 (reflected
// polynomial 0x8408, initial 0x6363, no final XOR). Not the CRC-16 of the reader frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::desfire {

// Computes the CRC_A over buf[0..n-1] and stores it behind them, low byte at buf[n], high byte at
// buf[n+1]. n <= 0 stores the initial value.
void GetCRC_A(unsigned char* buf, int n);

// The CRC_A over n bytes.
uint16_t CrcA(const unsigned char* bytes, size_t n);

}  // namespace vorlex::desfire
