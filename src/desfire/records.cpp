// Record files: records read, added and cleared, in the clear or in the file's communication mode.
#include "desfire/data_commands.h"
#include "desfire/file_access.h"
#include "desfire/native.h"
#include "vorlex.h"

using namespace vorlex::desfire;

int Desfire_ReadRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                       unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return ReadCommand(kReadRecords, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_WriteRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                        unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteCommand(kWriteRecord, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_ReadRecordsEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                          unsigned int Length, unsigned char* Data, unsigned int DataSize,
                          unsigned int* DataLen, unsigned char* ErrorCode, int port) {
  return ReadEx(kReadRecords, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, DataSize, DataLen,
                ErrorCode, port, false);
}

int Desfire_WriteRecordEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                          unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode,
                          int port) {
  return WriteEx(kWriteRecord, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, ErrorCode, port);
}

int Desfire_ClearRecordFile(unsigned char* ComAdr, int CID, int FileNo, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kClearRecordFile, Params().Byte(FileNo));
}
