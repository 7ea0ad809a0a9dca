// The DESFire card's native command codes and key settings bits, shared by its source files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex::sim::desfire {

enum Command : uint8_t {
  kAuthenticate = 0x0A,
  kCredit = 0x0C,
  kAuthenticateIso = 0x1A,
  kLimitedCredit = 0x1C,
  kWriteRecord = 0x3B,
  kWriteData = 0x3D,
  kGetKeySettings = 0x45,
  kGetCardUid = 0x51,
  kChangeKeySettings = 0x54,
  kSelectApplication = 0x5A,
  kSetConfiguration = 0x5C,
  kChangeFileSettings = 0x5F,
  kGetVersion = 0x60,
  kGetIsoFileIds = 0x61,
  kGetKeyVersion = 0x64,
  kGetApplicationIds = 0x6A,
  kGetValue = 0x6C,
  kGetDfNames = 0x6D,
  kGetFreeMemory = 0x6E,
  kGetFileIds = 0x6F,
  kAuthenticateEv2First = 0x71,
  kAuthenticateEv2NonFirst = 0x77,
  kAbortTransaction = 0xA7,
  kAuthenticateAes = 0xAA,
  kContinue = 0xAF,
  kReadRecords = 0xBB,
  kReadData = 0xBD,
  kCreateCyclicRecordFile = 0xC0,
  kCreateLinearRecordFile = 0xC1,
  kChangeKey = 0xC4,
  kCommitTransaction = 0xC7,
  kCreateApplication = 0xCA,
  kCreateBackupDataFile = 0xCB,
  kCreateValueFile = 0xCC,
  kCreateStdDataFile = 0xCD,
  kDeleteApplication = 0xDA,
  kDebit = 0xDC,
  kDeleteFile = 0xDF,
  kClearRecordFile = 0xEB,
  kGetFileSettings = 0xF5,
  kFormatPicc = 0xFC,
};

// Key settings bits (of the PICC and of each application).
inline constexpr uint8_t kMasterKeyChangeable = 0x01, kFreeDirectory = 0x02, kFreeCreateDelete = 0x04,
                         kConfigurationChangeable = 0x08;

// Which of a file's access nibbles may let a command through.
inline constexpr uint8_t kReadRight = 0x1, kWriteRight = 0x2, kReadWriteRight = 0x4;

// Multi-byte values travel least significant byte first.
inline size_t U24(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<size_t>(p[2]) << 16; }

}  // namespace vorlex::sim::desfire
