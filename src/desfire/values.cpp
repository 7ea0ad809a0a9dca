// Value files: the value read, credited, debited and credited within the limit, in the clear or in
// the file's communication mode.
#include "desfire/data_commands.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

constexpr size_t kValueSize = 4;

// The 32-bit amount goes least significant byte first.
int ValueCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int* Value,
                 unsigned char* ErrorCode, int port) {
  if (Value == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(command, Params().Byte(FileNo).LittleEndian(static_cast<uint32_t>(*Value), 4));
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

int Desfire_GetValue(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Value,
                     unsigned char* ValueLen, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port)
      .RunCopy(kGetValue, Params().Byte(FileNo), kStatusOnly, Value, ValueLen);
}

int Desfire_Credit(unsigned char* ComAdr, int CID, int FileNo, int* Value, unsigned char* ErrorCode,
                   int port) {
  return ValueCommand(kCredit, ComAdr, CID, FileNo, Value, ErrorCode, port);
}

int Desfire_Debit(unsigned char* ComAdr, int CID, int FileNo, int* Value, unsigned char* ErrorCode,
                  int port) {
  return ValueCommand(kDebit, ComAdr, CID, FileNo, Value, ErrorCode, port);
}

int Desfire_LitmitedCredit(unsigned char* ComAdr, int CID, int FileNo, int* Value, unsigned char* ErrorCode,
                           int port) {
  return ValueCommand(kLimitedCredit, ComAdr, CID, FileNo, Value, ErrorCode, port);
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
