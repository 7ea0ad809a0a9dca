// Mifare Classic authentication and block access, and Ultralight page writes. The reader runs the
// card's crypto; the library carries keys, block numbers and data.
#include <cstring>

#include "iso14443a/iso14443a.h"

using namespace vorlex::link;
using vorlex::iso14443a::Command;
using vorlex::iso14443a::Run;

namespace {

constexpr int kAuthentication = 0x44, kAuthentication2 = 0x72, kAuthKey = 0x73;
constexpr int kRead = 0x46, kWrite = 0x47, kUltralightWrite = 0x7B, kCheckWrite = 0x53;
constexpr size_t kKeyBytes = 6, kBlockBytes = 16, kPageBytes = 4, kUidBytes = 4;

}  // namespace

int ISO14443AAuthentication(unsigned char* ComAdr, int Param1, int Param2, unsigned char* ErrorCode,
                            int port) {
  return Run(ComAdr, Command(kAuthentication).Byte(Param1).Byte(Param2), ErrorCode, port);
}

int ISO14443AAuthentication2(unsigned char* ComAdr, int Param1, int Param2, int Param3,
                             unsigned char* ErrorCode, int port) {
  return Run(ComAdr, Command(kAuthentication2).Byte(Param1).Byte(Param2).Byte(Param3), ErrorCode, port);
}

int ISO14443AAuthKey(unsigned char* ComAdr, int Param1, int Param2, unsigned char* Key,
                     unsigned char* ErrorCode, int port) {
  if (Key == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kAuthKey).Byte(Param1).Byte(Param2).Bytes(Key, kKeyBytes), ErrorCode, port);
}

int ISO14443ARead(unsigned char* ComAdr, int BlockNum, unsigned char* Data, unsigned char* ErrorCode,
                  int port) {
  if (Data == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kRead).Byte(BlockNum), ErrorCode, port, kBlockBytes,
             [&](const Reply& r) { std::memcpy(Data, r.at(3), kBlockBytes); });
}

int ISO14443AWrite(unsigned char* ComAdr, int BlockNum, unsigned char* Data, unsigned char* ErrorCode,
                   int port) {
  if (Data == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kWrite).Byte(BlockNum).Bytes(Data, kBlockBytes), ErrorCode, port);
}

int ISO14443AULWrite(unsigned char* ComAdr, int PageNum, unsigned char* Data, unsigned char* ErrorCode,
                     int port) {
  if (Data == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kUltralightWrite).Byte(PageNum).Bytes(Data, kPageBytes), ErrorCode, port);
}

int ISO14443ACheckWrite(unsigned char* ComAdr, unsigned char* UID, int Param1, int Param2,
                        unsigned char* Data, unsigned char* ErrorCode, int port) {
  if (UID == nullptr || Data == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr,
             Command(kCheckWrite).Bytes(UID, kUidBytes).Byte(Param1).Byte(Param2).Bytes(Data, kBlockBytes),
             ErrorCode, port);
}
