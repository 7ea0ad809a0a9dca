// The reader's own status bytes (byte 2 of an answer). Families add their card error statuses.
#pragma once

#include <cstdint>

namespace vorlex::sim::status {

inline constexpr uint8_t kOk = 0x00;
// A card command the reader cannot run in the protocol mode it is in (or in standby).
inline constexpr uint8_t kNotInMode = 0x01;
// A command byte, or a reader-control state byte, that the reader does not know.
inline constexpr uint8_t kUnknownCommand = 0x02;
// Data of the wrong length for the command, or a parameter the reader refuses.
inline constexpr uint8_t kBadParameter = 0x04;
// A card command while the RF field is switched off: no card can answer.
inline constexpr uint8_t kRfOff = 0x05;
// No card in the field answered (for the families' use).
inline constexpr uint8_t kNoCard = 0x0E;

}  // namespace vorlex::sim::status
