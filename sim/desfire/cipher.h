// The DESFire card's cryptography: two- and three-key Triple DES (single DES as two equal halves)
// and AES-128 from a crypto library (OpenSSL's libcrypto, or libgcrypt: cipher_openssl.cpp or
// cipher_gcrypt.cpp, chosen at configure time); CBC, CMAC, the legacy card's way of recovering
// what the host sends, CRC_A, CRC32 and random bytes on top of them. No crypto library type
// appears here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/frame.h"

namespace vorlex::sim::desfire {

using Key = std::array<uint8_t, 16>;
using Block = std::array<uint8_t, 8>;

// The block ciphers the card runs. kTdes2: 16-byte key, E K1, D K2, E K1 (single DES when the
// halves are equal); kTdes3: 24-byte key, E K1, D K2, E K3; kAes: AES-128. Parity bits are ignored.
enum class Cipher : uint8_t { kTdes2, kTdes3, kAes };

size_t BlockSize(Cipher cipher);  // 8 or 16
size_t KeySize(Cipher cipher);    // 16, 24 or 16

// The block cipher over `size` bytes (a multiple of the block size), block by block. `key` holds
// KeySize(cipher) bytes. Throws std::runtime_error when the crypto library fails.
void Ecb(Cipher cipher, const uint8_t* key, const uint8_t* in, uint8_t* out, size_t size, bool encrypt);

// CBC over `data` (a multiple of the block size) from `iv`, which becomes the last cipher block.
Bytes CbcEncrypt(Cipher cipher, const uint8_t* key, std::span<uint8_t> iv, const Bytes& data);
Bytes CbcDecrypt(Cipher cipher, const uint8_t* key, std::span<uint8_t> iv, const Bytes& data);

// CMAC (NIST SP 800-38B) whose chaining starts at `iv` rather than zero, as a session runs it;
// the whole last block.
Bytes Cmac(Cipher cipher, const uint8_t* key, std::span<const uint8_t> iv, const Bytes& message);

// The legacy MAC: the first 4 bytes of the last block of the CBC encryption from a zero IV of
// `data` padded with zeros to whole 8-byte blocks.
Bytes LegacyMac(const Key& key, const Bytes& data);

// The legacy card's cipher forward (kTdes2 on one block).
Block Encipher(const Key& key, const uint8_t* in);
// Backward (for tests and for hosts written on top of the model).
Block Decipher(const Key& key, const uint8_t* in);

// What the host sends was deciphered with the sending chaining (C_i = D(P_i XOR C_i-1)); the card
// gets it back by enciphering: P_i = E(C_i) XOR C_i-1. size is a multiple of 8.
Bytes Recover(const Key& key, const uint8_t* cryptogram, size_t size);

// CRC_A of ISO/IEC 14443-3 (initial 0x6363, reflected polynomial 0x8408), bit by bit.
uint16_t CrcA(const uint8_t* data, size_t size);

// CRC32 as the card's sessions use it: reflected polynomial 0xEDB88320, initial 0xFFFFFFFF, no
// final XOR; sent least significant byte first.
uint32_t Crc32(const uint8_t* data, size_t size);

// A DESFire key carries its version in the parity bits of its first 8 bytes, most significant first.
uint8_t KeyVersion(const Key& key);
uint8_t KeyVersion(const uint8_t* key);

// Random bytes from the crypto library's generator. Throws std::runtime_error when it has none.
void RandomBytes(uint8_t* out, size_t size);

// Overwrites secrets in a way the compiler keeps.
void Wipe(void* data, size_t size);

}  // namespace vorlex::sim::desfire
