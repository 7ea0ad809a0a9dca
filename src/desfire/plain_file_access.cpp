// Data and record files read and written in the clear, each in one block (and a read's one
// continuation).
#include <cstring>

#include "desfire/file_access.h"
#include "desfire/native.h"
#include "vorlex.h"

namespace vorlex::desfire {

namespace {

// A write goes out in one block: 10 bytes of header and parameters, then the data.
constexpr size_t kMaxWrite = kBlockSize - 10;

// FileNo, then Offset and Length, which the caller holds most significant byte first.
Params Where(int FileNo, const unsigned char* Offset, const unsigned char* Length) {
  Params p;
  p.Byte(FileNo).Reversed(Offset, 3).Reversed(Length, 3);
  return p;
}

}  // namespace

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

int WriteCommand(uint8_t command, unsigned char* ComAdr, int CID, int FileNo, unsigned char* Offset,
                 unsigned char* Length, unsigned char* Data, unsigned char* ErrorCode, int port) {
  if (Offset == nullptr || Length == nullptr) return RESULT_BAD_PARAM;
  const size_t n = static_cast<size_t>(Length[0]) << 16 | static_cast<size_t>(Length[1]) << 8 | Length[2];
  if (n > kMaxWrite || (n > 0 && Data == nullptr)) return RESULT_BAD_PARAM;
  Native native(ComAdr, CID, ErrorCode, port);
  return native.Run(command, Where(FileNo, Offset, Length).Bytes(Data, n));
}

}  // namespace vorlex::desfire
