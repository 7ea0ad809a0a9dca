// The session key an EV1 authentication leaves, from the two random numbers it exchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::desfire {

// rnd_a, rnd_b: 8 bytes for two-key Triple DES, 16 for three-key Triple DES and AES. Writes the
// session key to out and returns its length:
//   two-key Triple DES  A0-3 B0-3 A4-7 B4-7 (16); when the key's halves are equal (single DES)
//                       A0-3 B0-3 A0-3 B0-3, which is again single DES;
//   three-key           A0-3 B0-3 A6-9 B6-9 A12-15 B12-15 (24);
//   AES                 A0-3 B0-3 A12-15 B12-15 (16).
size_t SessionKeyOf(int key_type, bool single_des, const uint8_t* rnd_a, const uint8_t* rnd_b, uint8_t* out);

}  // namespace vorlex::desfire
