// The buffer shape every NDEF export shares: inputs as a pointer and a length, outputs as a
// caller's buffer with its size and an out-length that names the room needed when it is short.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vorlex.h"

namespace vorlex::ndef {

// A pointer may be null only when it has no byte to give.
inline bool Readable(const unsigned char* p, uint64_t len) { return p != nullptr || len == 0; }

// RESULT_OK when `needed` bytes fit the caller's buffer, *len then holding the count; else
// RESULT_BAD_PARAM, *len holding the count needed when only the room was short.
inline int Reserve(uint64_t needed, const unsigned char* out, unsigned int size, unsigned int* len) {
  if (len == nullptr || needed > UINT_MAX) return RESULT_BAD_PARAM;
  if (needed > size) {
    *len = static_cast<unsigned int>(needed);
    return RESULT_BAD_PARAM;
  }
  if (needed > 0 && out == nullptr) return RESULT_BAD_PARAM;
  *len = static_cast<unsigned int>(needed);
  return RESULT_OK;
}

// Writes forward into a buffer already reserved for everything it is given.
class Writer {
 public:
  explicit Writer(unsigned char* at) : at_(at) {}
  void Byte(uint8_t b) { *at_++ = b; }
  void Bytes(const unsigned char* p, size_t n) {
    if (n == 0) return;
    std::memcpy(at_, p, n);
    at_ += n;
  }
  // Most significant byte first.
  void BigEndian(uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) Byte(static_cast<uint8_t>(value >> shift));
  }

 private:
  unsigned char* at_;
};

// Malformed input: its reason to the caller's ErrorCode, when it gave one.
inline int Malformed(unsigned char* error_code, uint8_t reason) {
  if (error_code != nullptr) *error_code = reason;
  return RESULT_BAD_RESPONSE;
}

}  // namespace vorlex::ndef
