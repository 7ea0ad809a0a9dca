// DES and two-key Triple DES in cipher block chaining from an all-zero vector, for the library's
// own callers (the DESFire cryptograms) and the exported Des.
#ifndef VORLEX_CRYPTO_DES_H
#define VORLEX_CRYPTO_DES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlex::crypto {

// Processes n / 8 blocks of in into out (n is expected to be a multiple of 8; a trailing partial
// block is left alone). key is K1 (bytes 0-7) and K2 (bytes 8-15): single DES with K1 when the halves
// are equal, else two-key Triple DES (forward E K1, D K2, E K1; backward D K1, E K2, D K1).
// forward: encipher, else decipher. chaining: the vector is XORed into each input block before the
// cipher (next vector = output block), else into the cipher's output (next vector = input block).
// The vector starts at zero. out may equal in. The key schedules are wiped before returning.
void DesCbc(const unsigned char key[16], const unsigned char* in, std::size_t n, unsigned char* out,
            bool chaining, bool forward) noexcept;

// The pieces of the fast form: the block and schedule API that TripleDes builds on, exposed also so
// that tests can hold them against the standard's tables.
namespace des_fast {

// One round key split for the round function: `a` carries the 6-bit groups of S1, S3, S5 and S7 in
// bits 29-24, 21-16, 13-8 and 5-0; `b` those of S2, S4, S6 and S8 in the same places.
struct RoundKey {
  std::uint32_t a;
  std::uint32_t b;
};
using Schedule = std::array<RoundKey, 16>;

// The 16 round keys of an 8-byte key (given as a big-endian 64-bit value), in encipher order when
// forward, else in reverse.
void MakeSchedule(std::uint64_t key, bool forward, Schedule& ks) noexcept;

// IP and IP^-1 on a block given as a big-endian 64-bit value (bit 1 is bit 63).
std::uint64_t InitialPermutation(std::uint64_t block) noexcept;
std::uint64_t FinalPermutation(std::uint64_t block) noexcept;

// The cipher function f(R, K) on an unrotated right half.
std::uint32_t Feistel(std::uint32_t r, const RoundKey& k) noexcept;

// One full DES operation (IP, 16 rounds, IP^-1) with the schedule in the order given.
std::uint64_t Block(std::uint64_t block, const Schedule& ks) noexcept;

// The same on 8 bytes (in may equal out), and three operations in a row with k1, k2, k3 in the
// orders given (E D E for enciphering, D E D for deciphering), with one IP and one IP^-1.
void SingleBlock(const std::uint8_t* in, std::uint8_t* out, const Schedule& ks) noexcept;
void TripleBlock(const std::uint8_t* in, std::uint8_t* out, const Schedule& k1, const Schedule& k2,
                 const Schedule& k3) noexcept;

}  // namespace des_fast
}  // namespace vorlex::crypto

#endif  // VORLEX_CRYPTO_DES_H
