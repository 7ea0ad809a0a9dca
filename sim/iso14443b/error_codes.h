// The card error statuses of the reader's ISO14443B mode and the codes that follow them in answer
// byte 3. ISO14443B cards answer errors with 0x1B, SRI cards with 0x11 (each the family code of
// its requests). sim/README.md lists them with the commands that report them.
#pragma once

#include <cstdint>
#include <utility>

#include "core/frame.h"
#include "core/status.h"

namespace vorlex::sim::iso14443b {

inline constexpr uint8_t kTypeBError = 0x1B;
inline constexpr uint8_t kSriError = 0x11;

enum TypeBCode : uint8_t {
  kTypeBNoAnswer = 0x01,   // no card answered: none matched the AFI or PUPI, or none is active
  kTypeBCollision = 0x02,  // several cards answered at once with different bytes
};

enum SriCode : uint8_t {
  kSriOk = 0x00,
  kSriNoAnswer = 0x01,        // no card answered: none in the state the command needs, or no chip ID matched
  kSriCollision = 0x02,       // several cards answered at once with different bytes
  kSriNoSuchBlock = 0x03,     // the block number lies beyond the card's memory
  kSriWriteProtected = 0x04,  // the block is write-protected
  kSriCountsDown = 0x05,      // a counter block takes only a value below or equal to the one it holds
};

inline Answer Done(Bytes payload = {}) { return Answer{status::kOk, std::move(payload)}; }
inline Answer TypeBError(TypeBCode code) { return Answer{kTypeBError, {code}}; }
inline Answer SriError(SriCode code) { return Answer{kSriError, {code}}; }
inline Answer SriOutcome(SriCode code) { return code == kSriOk ? Done() : SriError(code); }
inline Answer BadParameter() { return Answer{status::kBadParameter, {}}; }

}  // namespace vorlex::sim::iso14443b
