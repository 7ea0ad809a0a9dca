#include <cstring>

#include "link/command.h"
#include "link/connection.h"

using namespace vorlex::link;

namespace {

// The answer's fields run from byte 3 to byte 10 (Len 12).
constexpr int kInfoBytes = 8;

}  // namespace

namespace vorlex::link {

int ReaderInformation(Context& connection, unsigned char* ComAdr, unsigned char* InfoWord1,
                      unsigned char* InfoByte, unsigned char* InfoWord2, unsigned char* ScanTime, int port) {
  if (InfoWord1 == nullptr || InfoByte == nullptr || InfoWord2 == nullptr || ScanTime == nullptr)
    return RESULT_BAD_PARAM;
  // A shorter answer would hand out CRC or stale bytes as reader information and scan time.
  return RunCommand(connection, ComAdr, Request(0x00, 0x00), port, {}, kInfoBytes, [&](const Reply& r) {
    *ComAdr = r.byte(1);
    std::memcpy(InfoWord1, r.at(3), 2);
    *InfoByte = r.byte(7);
    std::memcpy(InfoWord2, r.at(8), 2);
    *ScanTime = r.byte(10);
    r.context->ScanTime = r.byte(10);
  });
}

}  // namespace vorlex::link

int GetReaderInformation(unsigned char* ComAdr, unsigned char* InfoWord1, unsigned char* InfoByte,
                         unsigned char* InfoWord2, unsigned char* ScanTime, int port) {
  PortGuard guard(port);
  return ReaderInformation(*guard, ComAdr, InfoWord1, InfoByte, InfoWord2, ScanTime, port);
}
