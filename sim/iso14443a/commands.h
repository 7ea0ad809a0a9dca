// The reader's ISO14443A command bytes (request byte 2; byte 3 is always the family code 0x10).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "core/reader_state.h"
#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

inline constexpr uint8_t kIso14443AState = 0x10;

enum Command : uint8_t {
  kRequest = 0x41,
  kAnticollLevel1 = 0x42,
  kSelectLevel1 = 0x43,
  kAuthentication = 0x44,
  kHalt = 0x45,
  kRead = 0x46,
  kWrite = 0x47,
  kIncrement = 0x48,
  kDecrement = 0x49,
  kRestore = 0x4A,
  kTransfer = 0x4B,
  kLoadKey = 0x4C,
  kAnticollLevel2 = 0x4D,
  kSelectLevel2 = 0x4E,
  kAnticollLevel3 = 0x4F,
  kSelectLevel3 = 0x50,
  kCheckWrite = 0x53,
  kReadE2 = 0x61,
  kWriteE2 = 0x62,
  kValue = 0x70,
  kAnticoll2 = 0x71,
  kAuthentication2 = 0x72,
  kAuthKey = 0x73,
  kInitValue = 0x78,
  kReadValue = 0x79,
  kUltralightAnticoll = 0x7A,
  kUltralightWrite = 0x7B,
  kTransparent = 0x89,
};

// 0, 1 or 2 for the anticollision and select commands of cascade levels 1, 2 and 3.
inline size_t CascadeLevel(uint8_t command) {
  switch (command) {
    case kAnticollLevel2:
    case kSelectLevel2:
      return 1;
    case kAnticollLevel3:
    case kSelectLevel3:
      return 2;
    default:
      return 0;
  }
}

// The commands the selected Mifare card carries out.
inline bool IsMifareCommand(uint8_t command) {
  switch (command) {
    case kAuthentication:
    case kAuthentication2:
    case kAuthKey:
    case kRead:
    case kWrite:
    case kUltralightWrite:
    case kCheckWrite:
    case kInitValue:
    case kIncrement:
    case kDecrement:
    case kReadValue:
    case kRestore:
    case kTransfer:
    case kValue:
      return true;
    default:
      return false;
  }
}

// Parses one Mifare command (IsMifareCommand) and runs it on the selected card; keys from the
// reader's store where the command names a slot.
Answer RunMifareCommand(const Request& req, const ReaderState& reader, MifareCard& card);

}  // namespace vorlex::sim::iso14443a
