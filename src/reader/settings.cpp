// Reader settings and the RF field.
#include "link/command.h"
#include "reader/reader_control.h"

using namespace vorlex::link;
using vorlex::reader::Control;
using vorlex::reader::kReaderControl;

int CloseRf(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x01, port); }
int OpenRf(unsigned char* ComAdr, int port) { return Control(ComAdr, 0x02, port); }

int WriteComAdr(unsigned char* ComAdr, unsigned char* NewComAdr, int port) {
  if (NewComAdr == nullptr) return RESULT_BAD_PARAM;
  const uint8_t address = *NewComAdr;
  // The connection's card monitor speaks to the reader at its new address from here on.
  return RunCommand(ComAdr, Request(kReaderControl, 0x03).Byte(address), port, {},
                    [&](const Reply& r) { r.context->ReaderAddress = address; });
}

int WriteInventoryScanTime(unsigned char* ComAdr, unsigned char* ScanTime, int port) {
  if (ComAdr == nullptr || ScanTime == nullptr) return RESULT_BAD_PARAM;
  PortGuard guard(port);
  Reply reply;
  if (const int r =
          ExchangeCommand(*guard, ComAdr, Request(kReaderControl, 0x04).Byte(*ScanTime), port, &reply);
      r != RESULT_OK)
    return r;
  // The reader has seen the new time once its answer is intact, whatever status it reports.
  guard->ScanTime = *ScanTime;
  return reply.status();
}

int SetLED(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port) {
  return RunCommand(ComAdr, Request(kReaderControl, 0x07).Byte(Param1).Byte(Param2).Byte(Param3), port);
}

int SetBeep(unsigned char* ComAdr, int Param1, int Param2, int Param3, int port) {
  return RunCommand(ComAdr, Request(kReaderControl, 0x08).Byte(Param1).Byte(Param2).Byte(Param3), port);
}
