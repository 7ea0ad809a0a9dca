// Data and record files in the file's communication mode, of any length: reads follow every frame
// the card sends, writes are split into frames that fit the card's frame size.
#include "desfire/file_access.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "vorlex.h"

namespace vorlex::desfire {

namespace {

// Offsets and lengths travel in 3 bytes.
constexpr unsigned int kMax24 = 0xFFFFFF;

}  // namespace

int ReadEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
           unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
           unsigned char* ErrorCode, int port, bool fixed) {
  if (ComAdr == nullptr || DataLen == nullptr || (Data == nullptr && DataSize > 0)) return RESULT_BAD_PARAM;
  if (Offset > kMax24 || Length > kMax24 || (fixed && Length > DataSize)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  if (!CommModeAllowed(native.session(), CommMode)) return RESULT_BAD_PARAM;
  const FileRange where(FileNo, Offset, Length);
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
  const FileRange where(FileNo, Offset, Length);
  return SecureWrite(native, command, where.bytes, sizeof where.bytes, Data, Length, CommMode);
}

}  // namespace vorlex::desfire
