// The card error codes of the ISO14443A family: with status 0x10 (the family code), answer byte 3
// says what went wrong. sim/README.md lists them with the commands that report them.
#pragma once

#include <cstdint>
#include <utility>

#include "core/frame.h"
#include "core/status.h"

namespace vorlex::sim::iso14443a {

// The status of a card error; the code follows in the answer.
inline constexpr uint8_t kCardError = 0x10;

enum ErrorCode : uint8_t {
  kOk = 0x00,
  kNoAnswer = 0x01,     // no card answered: none ready, none matched the select, or the card stayed silent
  kNotSelected = 0x02,  // the command needs a selected card and none is
  kAuthFailed = 0x03,   // the key did not match; the card has left the selected state
  kNotAuthenticated = 0x04,   // the block lies outside the sector last authenticated
  kAccessDenied = 0x05,       // the sector's access conditions forbid this with the key used
  kNotValueBlock = 0x06,      // the block does not hold a value in value-block format
  kBadBlock = 0x07,           // block or page number beyond the card's memory
  kNotSupported = 0x08,       // the selected card has no such command
  kCompareFailed = 0x09,      // the block read back differs from the data to check
  kValueOverflow = 0x0A,      // the result would leave the 32-bit signed range
  kNothingToTransfer = 0x0B,  // transfer without an increment, decrement or restore before it
  kBadAccessBits = 0x0C,      // a sector trailer whose access bits do not agree with their inverse
  kAnswerTooLong = 0x0D,      // the card's answer does not fit the reader's answer (251 bytes)
};

inline Answer Done(Bytes payload = {}) { return Answer{status::kOk, std::move(payload)}; }
// kOk is done with nothing to carry back; any other code is a card error.
inline Answer Outcome(ErrorCode code) { return code == kOk ? Done() : Answer{kCardError, {code}}; }
inline Answer CardError(ErrorCode code) { return Answer{kCardError, {code}}; }
// A frame of the wrong length, or a parameter value the reader refuses.
inline Answer BadParameter() { return Answer{status::kBadParameter, {}}; }

}  // namespace vorlex::sim::iso14443a
