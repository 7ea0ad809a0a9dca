// The DESFire card's status codes (byte 2 of its answer block, after the control byte and CID).
#pragma once

#include <cstdint>

namespace vorlex::sim::desfire::status {

inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kNoChanges = 0x0C;       // commit or abort with nothing pending
inline constexpr uint8_t kOutOfEeprom = 0x0E;     // no room for the file or application
inline constexpr uint8_t kIllegalCommand = 0x1C;  // unknown command, or not at this level
inline constexpr uint8_t kIntegrityError = 0x1E;  // a cryptogram whose CRC_A does not check
inline constexpr uint8_t kNoSuchKey = 0x40;
inline constexpr uint8_t kLengthError = 0x7E;       // parameters of the wrong length
inline constexpr uint8_t kPermissionDenied = 0x9D;  // key settings or access rights forbid it
inline constexpr uint8_t kParameterError = 0x9E;
inline constexpr uint8_t kApplicationNotFound = 0xA0;
inline constexpr uint8_t kAuthenticationError = 0xAE;  // wrong key, or not authenticated as needed
inline constexpr uint8_t kAdditionalFrame = 0xAF;
inline constexpr uint8_t kBoundaryError = 0xBE;   // outside a file, a limit or the records
inline constexpr uint8_t kCommandAborted = 0xCA;  // a multi-frame exchange left unfinished
inline constexpr uint8_t kCountError = 0xCE;      // 28 applications already
inline constexpr uint8_t kDuplicateError = 0xDE;
inline constexpr uint8_t kMemoryError = 0xEE;  // the memory failed a write (on demand)
inline constexpr uint8_t kFileNotFound = 0xF0;

}  // namespace vorlex::sim::desfire::status
