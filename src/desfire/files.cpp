// The files of the selected application: lists, settings, the five kinds of file, deletion.
#include <cstring>

#include "desfire/crc_a.h"
#include "desfire/native.h"
#include "desfire/secure_command.h"
#include "desfire/session.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

enum Command : uint8_t {
  kGetFileIDs = 0x6F,
  kGetIsoFileIds = 0x61,
  kGetFileSettings = 0xF5,
  kChangeFileSettings = 0x5F,
  kCreateStdDataFile = 0xCD,
  kCreateBackupDataFile = 0xCB,
  kCreateValueFile = 0xCC,
  kCreateLinearRecordFile = 0xC1,
  kCreateCyclicRecordFile = 0xC0,
  kDeleteFile = 0xDF,
};

// What every create command starts with: file number, communication settings and the access
// rights, which the caller holds most significant byte first.
Params FileHeader(int FileNo, int CommSettings, const unsigned char* AccessRights) {
  Params p;
  p.Byte(FileNo).Byte(CommSettings).Reversed(AccessRights, 2);
  return p;
}

int CreateDataFile(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                   unsigned char* AccessRights, unsigned char* FileSize, unsigned char* ErrorCode, int port) {
  if (AccessRights == nullptr || FileSize == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(command, FileHeader(FileNo, CommSettings, AccessRights).Reversed(FileSize, 3));
}

int CreateRecordFile(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                     unsigned char* AccessRights, unsigned char* RecordSize, unsigned char* MaxRecords,
                     unsigned char* ErrorCode, int port) {
  if (AccessRights == nullptr || RecordSize == nullptr || MaxRecords == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(command,
           FileHeader(FileNo, CommSettings, AccessRights).Reversed(RecordSize, 3).Reversed(MaxRecords, 3));
}

}  // namespace

int Desfire_GetFileIDs(unsigned char* ComAdr, int CID, unsigned char* FileIDs, unsigned char* FileIDCount,
                       unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port)
      .RunCopy(kGetFileIDs, Params(), kStatusOnly, FileIDs, FileIDCount);
}

int Desfire_GetFileSettings(unsigned char* ComAdr, int CID, int FileNo, unsigned char* FileSettings,
                            unsigned char* SettingsLen, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port)
      .RunCopy(kGetFileSettings, Params().Byte(FileNo), 4, FileSettings, SettingsLen);
}

int Desfire_ChangeFileSettings(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                               unsigned char* AccessRights, unsigned char* ErrorCode, int port) {
  if (AccessRights == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // Here the access rights are in the card's order already.
  unsigned char plain[8] = {static_cast<unsigned char>(CommSettings & 0xFF), AccessRights[0],
                            AccessRights[1]};
  if (native.session().chained()) {
    const unsigned char file = static_cast<unsigned char>(FileNo & 0xFF);
    return SendEnciphered(native, kChangeFileSettings, &file, 1, plain, 3, nullptr, 0, true);
  }
  GetCRC_A(plain, 3);
  SessionCryptogram(native.session().legacy_key, plain, 8, plain);
  return native.Run(kChangeFileSettings, Params().Byte(FileNo).Bytes(plain, 8));
}

int Desfire_CreateStdDataFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                              unsigned char* AccessRights, unsigned char* FileSize, unsigned char* ErrorCode,
                              int port) {
  return CreateDataFile(kCreateStdDataFile, ComAdr, CID, FileNo, CommSettings, AccessRights, FileSize,
                        ErrorCode, port);
}

int Desfire_CreateBackupDataFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                                 unsigned char* AccessRights, unsigned char* FileSize,
                                 unsigned char* ErrorCode, int port) {
  return CreateDataFile(kCreateBackupDataFile, ComAdr, CID, FileNo, CommSettings, AccessRights, FileSize,
                        ErrorCode, port);
}

int Desfire_CreateValueFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                            unsigned char* AccessRights, unsigned char* LowerLimit, unsigned char* UpperLimit,
                            unsigned char* Value, int LimitedCreditEnabled, unsigned char* ErrorCode,
                            int port) {
  if (AccessRights == nullptr || LowerLimit == nullptr || UpperLimit == nullptr || Value == nullptr)
    return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(kCreateValueFile, FileHeader(FileNo, CommSettings, AccessRights)
                                 .Reversed(LowerLimit, 4)
                                 .Reversed(UpperLimit, 4)
                                 .Reversed(Value, 4)
                                 .Byte(LimitedCreditEnabled));
}

int Desfire_CreateLinearRecordDataFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                                       unsigned char* AccessRights, unsigned char* RecordSize,
                                       unsigned char* MaxRecords, unsigned char* ErrorCode, int port) {
  return CreateRecordFile(kCreateLinearRecordFile, ComAdr, CID, FileNo, CommSettings, AccessRights,
                          RecordSize, MaxRecords, ErrorCode, port);
}

int Desfire_CreateCyclicRecordDataFile(unsigned char* ComAdr, int CID, int FileNo, int CommSettings,
                                       unsigned char* AccessRights, unsigned char* RecordSize,
                                       unsigned char* MaxRecords, unsigned char* ErrorCode, int port) {
  return CreateRecordFile(kCreateCyclicRecordFile, ComAdr, CID, FileNo, CommSettings, AccessRights,
                          RecordSize, MaxRecords, ErrorCode, port);
}

int Desfire_DeleteFile(unsigned char* ComAdr, int CID, int FileNo, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kDeleteFile, Params().Byte(FileNo));
}

int Desfire_GetISOFileIDs(unsigned char* ComAdr, int CID, unsigned char* IDs, unsigned int IDsSize,
                          unsigned int* IDsLen, unsigned char* ErrorCode, int port) {
  if (ComAdr == nullptr || IDsLen == nullptr || (IDs == nullptr && IDsSize > 0)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  size_t n = 0;
  const int r = SecureRead(native, kGetIsoFileIds, nullptr, 0, kCommPlain, -1, IDs, IDsSize, &n);
  if (r == RESULT_OK && !native.failed()) *IDsLen = static_cast<unsigned int>(n);
  return r;
}
