// Contents of the selected application's files: data, values, records, and the transaction that
// makes changes to them last.
#include "desfire/data_commands.h"
#include "desfire/native.h"
#include "vorlex.h"

using namespace vorlex::desfire;

namespace {

// A write goes out in one block: 10 bytes of header and parameters, then the data.
constexpr size_t kMaxWrite = kBlockSize - 10;

// FileNo, then Offset and Length, which the caller holds most significant byte first.
Params Where(int FileNo, const unsigned char* Offset, const unsigned char* Length) {
  Params p;
  p.Byte(FileNo).Reversed(Offset, 3).Reversed(Length, 3);
  return p;
}

// The data of the first answer, and of one continuation when the card has more; Length receives
// their count once the card says it is done.
int ReadCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  if (Offset == nullptr || Length == nullptr || Data == nullptr) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  // The caller's buffer holds what it asked for: a card that sends more is not believed.
  const size_t asked = static_cast<size_t>(Length[0]) << 16 | static_cast<size_t>(Length[1]) << 8 | Length[2];
  size_t size = 0;
  bool too_long = false;
  const int r = native.Gather(command, Where(FileNo, Offset, Length), {kStatusOnly, kStatusOnly},
                              [&](int i, const CardAnswer& a) {
                                if (a.status() != kDone && !(i == 0 && a.status() == kAdditionalFrame))
                                  return;
                                if (too_long || (asked > 0 && size + a.data_size() > asked)) {
                                  too_long = true;
                                  return;
                                }
                                std::memcpy(Data + size, a.data(), a.data_size());
                                size += a.data_size();
                              });
  if (too_long && !native.failed()) {
    native.ReportError(0);
    return RESULT_BAD_RESPONSE;
  }
  if (r == kDone) {
    Length[0] = static_cast<unsigned char>(size >> 16);
    Length[1] = static_cast<unsigned char>(size >> 8);
    Length[2] = static_cast<unsigned char>(size);
  }
  return r;
}

// All data in one block; a card that asks for more (0xAF) gets nothing further, its status goes to
// the caller.
int WriteCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                 unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  if (Offset == nullptr || Length == nullptr) return RESULT_BAD_PARAM;
  const size_t n = static_cast<size_t>(Length[0]) << 16 | static_cast<size_t>(Length[1]) << 8 | Length[2];
  if (n > kMaxWrite || (n > 0 && Data == nullptr)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  return native.Run(command, Where(FileNo, Offset, Length).Bytes(Data, n));
}

// The 32-bit amount goes least significant byte first.
int ValueCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, int* Value,
                 unsigned char* ErrorCode, int port) {
  if (Value == nullptr) return RESULT_BAD_PARAM;
  return Native(ComAdr, CID, ErrorCode, port)
      .Run(command, Params().Byte(FileNo).LittleEndian(static_cast<uint32_t>(*Value), 4));
}

}  // namespace

int Desfire_ReadData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset, unsigned char* Length,
                     unsigned char* Data, unsigned char* ErrorCode, int port) {
  return ReadCommand(kReadData, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_ReadRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                       unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return ReadCommand(kReadRecords, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_WriteData(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                      unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteCommand(kWriteData, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

int Desfire_WriteRecord(unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                        unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  return WriteCommand(kWriteRecord, ComAdr, CID, FileNo, Offset, Length, Data, ErrorCode, port);
}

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

int Desfire_ClearRecordFile(unsigned char* ComAdr, int CID, int FileNo, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kClearRecordFile, Params().Byte(FileNo));
}

int Desfire_CommitTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kCommitTransaction, Params());
}

int Desfire_AbortTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kAbortTransaction, Params());
}
