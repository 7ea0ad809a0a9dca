// The native command bytes of file contents, values, records and transactions.
#pragma once

#include <cstdint>

namespace vorlex::desfire {

enum DataCommand : uint8_t {
  kReadData = 0xBD,
  kReadRecords = 0xBB,
  kWriteData = 0x3D,
  kWriteRecord = 0x3B,
  kGetValue = 0x6C,
  kCredit = 0x0C,
  kDebit = 0xDC,
  kLimitedCredit = 0x1C,
  kClearRecordFile = 0xEB,
  kCommitTransaction = 0xC7,
  kAbortTransaction = 0xA7,
};

}  // namespace vorlex::desfire
