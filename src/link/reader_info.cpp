#include <cstring>

#include "link/command.h"

using namespace vorlex::link;

int GetReaderInformation(unsigned char* ComAdr, unsigned char* InfoWord1, unsigned char* InfoByte,
                         unsigned char* InfoWord2, unsigned char* ScanTime, int port) {
  return RunCommand(ComAdr, Request(0x00, 0x00), port, {}, [&](const Reply& r) {
    *ComAdr = r.byte(1);
    std::memcpy(InfoWord1, r.at(3), 2);
    *InfoByte = r.byte(7);
    std::memcpy(InfoWord2, r.at(8), 2);
    *ScanTime = r.byte(10);
    Buffers().ScanTime = r.byte(10);
  });
}
