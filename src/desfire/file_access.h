// The reads and writes that data and record files share: in the clear in one block, or in the
// file's communication mode over as many frames as the data need.
#pragma once

#include <cstdint>

namespace vorlex::desfire {

// Where a read or write of a file goes: FileNo, Offset (3 bytes), Length (3), least significant
// byte first.
struct FileRange {
  FileRange(int FileNo, unsigned int Offset, unsigned int Length)
      : bytes{static_cast<uint8_t>(FileNo & 0xFF), static_cast<uint8_t>(Offset),
              static_cast<uint8_t>(Offset >> 8),   static_cast<uint8_t>(Offset >> 16),
              static_cast<uint8_t>(Length),        static_cast<uint8_t>(Length >> 8),
              static_cast<uint8_t>(Length >> 16)} {}
  uint8_t bytes[7];
};

// The data of the first answer, and of one continuation when the card has more; Length receives
// their count once the card says it is done.
int ReadCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port);

// All data in one block; a card that asks for more (0xAF) gets nothing further, its status goes to
// the caller.
int WriteCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                 unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port);

// Reads: `Length` bytes (data) or records, 0 for all; `fixed` when Length counts bytes.
int ReadEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
           unsigned int Length, unsigned char* Data, unsigned int DataSize, unsigned int* DataLen,
           unsigned char* ErrorCode, int port, bool fixed);

int WriteEx(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int CommMode, unsigned int Offset,
            unsigned int Length, const unsigned char* Data, unsigned char* ErrorCode, int port);

}  // namespace vorlex::desfire
