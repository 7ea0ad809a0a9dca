// The DESFire card's crypto, from OpenSSL's libcrypto: DES and two-key Triple DES on 16-byte keys,
// the card's way of recovering what the host sends, and CRC_A.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/frame.h"

namespace vorlex::sim::desfire {

using Key = std::array<uint8_t, 16>;
using Block = std::array<uint8_t, 8>;

// The card's cipher forward: single DES under K1 when the halves are equal, else E K1, D K2, E K1.
Block Encipher(const Key& key, const uint8_t* in);
// Backward (for tests and for hosts written on top of the model).
Block Decipher(const Key& key, const uint8_t* in);

// What the host sends was deciphered with the sending chaining (C_i = D(P_i XOR C_i-1)); the card
// gets it back by enciphering: P_i = E(C_i) XOR C_i-1. size is a multiple of 8.
Bytes Recover(const Key& key, const uint8_t* cryptogram, size_t size);

// CRC_A of ISO/IEC 14443-3 (initial 0x6363, reflected polynomial 0x8408), bit by bit.
uint16_t CrcA(const uint8_t* data, size_t size);

// A DESFire key carries its version in the parity bits of its first 8 bytes, most significant first.
uint8_t KeyVersion(const Key& key);

}  // namespace vorlex::sim::desfire
