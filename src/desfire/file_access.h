// The reads and writes that data and record files share: in the clear in one block, or in the
// file's communication mode over as many frames as the data need.
#pragma once

#include <cstdint>

namespace vorlex::desfire {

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
