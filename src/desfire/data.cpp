// Data files: their contents read and written, in the clear or in the file's communication mode.
#include "desfire/data_commands.h"
#include "desfire/file_access.h"
#include "vorlex.h"

using namespace vorlex::desfire;

int Desfire_ReadData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset, unsigned char* Length,
                     unsigned char* Data, unsigned char* ErrorCode, int port) {
  return ReadCommand(kReadData, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_WriteData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                      unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteCommand(kWriteData, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_ReadDataEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                       unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
                       unsigned char* ErrorCode, int port) {
  return ReadEx(kReadData, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, DataSize, DataLen, ErrorCode,
                port, true);
}

int Desfire_WriteDataEx(unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
                        unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteEx(kWriteData, ComAdr, CID, FileNo, CommMode, Offset, Length, Data, ErrorCode, port);
}
