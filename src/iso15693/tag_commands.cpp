// The twelve addressed ISO15693 tag commands, one row each.
#include "iso15693/tag_command.h"

using namespace vorlex::iso15693;

int StayQuiet(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode, int port) {
  return TagCall(kStayQuiet, nullptr, UID).Run(ComAdr, ErrorCode, port);
}

int Select(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode, int port) {
  return TagCall(kSelect, nullptr, UID).Run(ComAdr, ErrorCode, port);
}

int ResetToReady(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, unsigned char* ErrorCode,
                 int port) {
  return TagCall(kResetToReady, State, UID).Run(ComAdr, ErrorCode, port);
}

int ReadSingleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int BlockNum,
                    unsigned char* BlockSecStatus, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return TagCall(kReadSingleBlock, State, UID)
      .Byte(BlockNum)
      .Run(ComAdr, ErrorCode, port, BlockRecords{1, BlockSecStatus, Data});
}

int WriteSingleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int BlockNum,
                     unsigned char* Data, unsigned char* ErrorCode, int port) {
  return TagCall(kWriteSingleBlock, State, UID).Byte(BlockNum).Block(Data).Run(ComAdr, ErrorCode, port);
}

int ReadMultipleBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int BlockNum,
                      int BlockCount, unsigned char* BlockSecStatus, unsigned char* Data,
                      unsigned char* ErrorCode, int port) {
  return TagCall(kReadMultipleBlock, State, UID)
      .Byte(BlockNum)
      .Byte(BlockCount)
      .Run(ComAdr, ErrorCode, port, BlockRecords{Request::Low8(BlockCount), BlockSecStatus, Data});
}

int LockBlock(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int BlockNum,
              unsigned char* ErrorCode, int port) {
  return TagCall(kLockBlock, State, UID).Byte(BlockNum).Run(ComAdr, ErrorCode, port);
}

int WriteAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int AFI,
             unsigned char* ErrorCode, int port) {
  return TagCall(kWriteAfi, State, UID).Byte(AFI).Run(ComAdr, ErrorCode, port);
}

int LockAFI(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, unsigned char* ErrorCode,
            int port) {
  return TagCall(kLockAfi, State, UID).Run(ComAdr, ErrorCode, port);
}

int WriteDSFID(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, int DSFID,
               unsigned char* ErrorCode, int port) {
  return TagCall(kWriteDsfid, State, UID).Byte(DSFID).Run(ComAdr, ErrorCode, port);
}

int LockDSFID(unsigned char* ComAdr, unsigned char* State, unsigned char* UID, unsigned char* ErrorCode,
              int port) {
  return TagCall(kLockDsfid, State, UID).Run(ComAdr, ErrorCode, port);
}

int GetSystemInformation(unsigned char* ComAdr, unsigned char* State, unsigned char* UID,
                         unsigned char* InformationFlag, unsigned char* UIDOut, unsigned char* DSFID,
                         unsigned char* AFI, unsigned char* MemorySize, unsigned char* ICReference,
                         unsigned char* ErrorCode, int port) {
  return TagCall(kGetSystemInformation, State, UID)
      .Run(ComAdr, ErrorCode, port,
           SystemInformation{InformationFlag, UIDOut, DSFID, AFI, MemorySize, ICReference});
}
