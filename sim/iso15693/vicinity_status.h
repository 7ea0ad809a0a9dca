// What the emulated reader answers for the vicinity-card families, beyond its own statuses
// (core/status.h), and the error codes its tags give.
#pragma once

#include <cstdint>

namespace vorlex::sim::status {

// An ISO15693 tag refused the command; answer byte 3 holds the tag's error code.
inline constexpr uint8_t kTagError = 0x0F;
// An ICODE UID tag refused the command; answer byte 3 holds the reason (kWrongDestroyCode).
inline constexpr uint8_t kIcodeRefused = 0x20;
// ISO18000-3 mode 3 inventory frames after which more follow: the next frame starts a new tag
// record (kMoreFrames), or continues the record this one cut (kRecordContinues).
inline constexpr uint8_t kMoreFrames = 0x22;
inline constexpr uint8_t kRecordContinues = 0x23;

}  // namespace vorlex::sim::status

namespace vorlex::sim::tag_error {

// ISO15693 error codes, as the tags send them after the error flag.
inline constexpr uint8_t kNotSupported = 0x01;       // command not supported
inline constexpr uint8_t kNotRecognized = 0x02;      // format error: parameters of the wrong length
inline constexpr uint8_t kBlockNotAvailable = 0x10;  // block number outside the tag's memory
inline constexpr uint8_t kAlreadyLocked = 0x11;      // lock of a block (AFI, DSFID) already locked
inline constexpr uint8_t kLocked = 0x12;             // write to a locked block (AFI, DSFID)

// ICODE UID: the destroy code did not match.
inline constexpr uint8_t kWrongDestroyCode = 0x01;

}  // namespace vorlex::sim::tag_error
