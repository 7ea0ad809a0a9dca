#include <cstring>

#include "link/command.h"
#include "link/port_io.h"

namespace vorlex::link {

int ExchangeCommand(const unsigned char* ComAdr, const Request& request, int port, Reply* reply) {
  if (ComAdr == nullptr || !request.fits()) return RESULT_BAD_PARAM;
  Frames& f = Buffers();
  const int len = 5 + static_cast<int>(request.size());
  f.TxFrame[0] = static_cast<unsigned char>(len);
  f.TxFrame[1] = *ComAdr;
  f.TxFrame[2] = request.command();
  f.TxFrame[3] = request.state();
  if (request.size() > 0) std::memcpy(f.TxFrame + 4, request.data(), request.size());
  GetCRC(f.TxFrame, len - 1);
  // A failed send shows up as a receive time-out; a port without a device as RESULT_NO_PORT there.
  SendDataToPort(f.TxFrame, static_cast<unsigned int>(len + 1), port);
  if (const int r = GetDataFromPort(f.RxFrame, &f.RxLen, port); r != RESULT_OK) return r;
  if (CheckCRC(f.RxFrame, f.RxLen) != RESULT_OK) return RESULT_CRC_ERROR;
  // A network answer of fewer than five bytes can pass the CRC test, yet has no status byte of its
  // own: its "status" would be a CRC byte.
  if (f.RxLen < 5) return RESULT_BAD_RESPONSE;
  reply->frame = f.RxFrame;
  reply->length = f.RxLen;
  return RESULT_OK;
}

}  // namespace vorlex::link
