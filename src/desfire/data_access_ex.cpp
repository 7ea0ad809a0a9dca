// File contents in the file's communication mode, of any length: reads follow every frame the card
// sends, writes are split into frames that fit the card's frame size.
#include "desfire/data_commands.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

// Offsets and lengths travel in 3 bytes.
constexpr unsigned int kMax24 = 0xFFFFFF;
constexpr size_t kValueSize = 4;

// FileNo, Offset(3), Length(3), least significant first.
struct Where {
  Where(int FileNo, unsigned int Offset, unsigned int Length)
      : bytes{static_cast<uint8_t>(FileNo & 0xFF), static_cast<uint8_t>(Offset),
              static_cast<uint8_t>(Offset >> 8),   static_cast<uint8_t>(Offset >> 16),
              static_cast<uint8_t>(Length),        static_cast<uint8_t>(Length >> 8),
              static_cast<uint8_t>(Length >> 16)} {}
  uint8_t bytes[7];
};

// Reads: `Length` bytes (data) or records, 0 for all; `fixed` when Length counts bytes.
int ReadEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
           unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
           unsigned char* ErrorCode, int port, bool fixed) {
  if (ComAdr == nullptr || DataLen == nullptr || (Data == nullptr && DataSize > 0)) return RESULT_BAD_PARAM;
  if (Offset > kMax24 || Length > kMax24 || (fixed && Length > DataSize)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const Where where(FileNo, Offset, Length);
  size_t n = 0;
  const int r = SecureRead(native, command, where.bytes, sizeof where.bytes, CommMode,
                           fixed && Length > 0 ? static_cast<long>(Length) : -1, Data, DataSize, &n);
  if (r == RESULT_OK && !native.failed()) *DataLen = static_cast<unsigned int>(n);
  return r;
}

int WriteEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
            unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || (Data == nullptr && Length > 0) || Offset > kMax24 || Length > kMax24)
    return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const Where where(FileNo, Offset, Length);
  return SecureWrite(native, command, where.bytes, sizeof where.bytes, Data, Length, CommMode);
}

int ValueEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, int Value,
            unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const uint8_t file = static_cast<uint8_t>(FileNo & 0xFF);
  const uint32_t v = static_cast<uint32_t>(Value);
  const uint8_t amount[kValueSize] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  return SecureWrite(native, command, &file, 1, amount, sizeof amount, CommMode);
}

}  // namespace

int Desfire_ReadDataEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                       unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
                       unsigned char* ErrorCode, int port) {
  return ReadEx(kReadData, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, DataSize, DataLen, ErrorCode,
                port, true);
}

int Desfire_ReadRecordsEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                          unsigned int Length, unsigned char* Data, unsigned int DataSize,
                          unsigned int* DataLen, unsigned char* ErrorCode, int port) {
  return ReadEx(kReadRecords, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, DataSize, DataLen,
                ErrorCode, port, false);
}

int Desfire_WriteDataEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                        unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteEx(kWriteData, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, ErrorCode, port);
}

int Desfire_WriteRecordEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                          unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode,
                          int port) {
  return WriteEx(kWriteRecord, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, ErrorCode, port);
}

int Desfire_GetValueEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, int* Value,
                       unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || Value == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const uint8_t file = static_cast<uint8_t>(FileNo & 0xFF);
  uint8_t v[kValueSize] = {};
  size_t n = 0;
  const int r = SecureRead(native, kGetValue, &file, 1, CommMode, kValueSize, v, sizeof v, &n);
  if (r != RESULT_OK || native.failed()) return r;
  if (n != kValueSize) return native.Refuse(RESULT_BAD_RESPONSE);
  *Value = static_cast<int>(static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 |
                            static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[3]) << 24);
  return r;
}

int Desfire_CreditEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, int Value,
                     unsigned char* ErrorCode, int port) {
  return ValueEx(kCredit, ComAdr, CID, FileNo, CommMode, Value, ErrorCode, port);
}

int Desfire_DebitEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, int Value,
                    unsigned char* ErrorCode, int port) {
  return ValueEx(kDebit, ComAdr, CID, FileNo, CommMode, Value, ErrorCode, port);
}

int Desfire_LimitedCreditEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, int Value,
                            unsigned char* ErrorCode, int port) {
  return ValueEx(kLimitedCredit, ComAdr, CID, FileNo, CommMode, Value, ErrorCode, port);
}
