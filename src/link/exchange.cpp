#include <cstring>

#include "common/wipe.h"
#include "link/command.h"
#include "link/port_io.h"
#include "link/secret_mask.h"

namespace vorlex::link {

int ExchangeCommand(Context& c, const unsigned char* ComAdr, const Request& request, int port, Reply* reply) {
  if (ComAdr == nullptr || !request.fits()) return RESULT_BAD_PARAM;
  const int len = 5 + static_cast<int>(request.size());
  c.TxFrame[0] = static_cast<unsigned char>(len);
  c.TxFrame[1] = *ComAdr;
  c.TxFrame[2] = request.command();
  c.TxFrame[3] = request.state();
  if (request.size() > 0) std::memcpy(c.TxFrame + 4, request.data(), request.size());
  GetCRC(c.TxFrame, len - 1);
  // A command that began on an index with no connection holds a context of its own: it fails as
  // it always has, and never reaches a connection that another thread opens meanwhile.
  if (!IsContextOf(c, port)) return IsNetPort(port) ? RESULT_COMM_ERROR : RESULT_NO_PORT;
  // A close waits for the command on this connection: its next exchange would go out on a
  // connection about to go, so the command ends here instead of holding the close for all of it.
  if (c.closing.load() != 0) return RESULT_COMM_ERROR;
  // The data follow command and family bytes in the frame.
  const SecretMask secret = request.secret().Shifted(4);
  // A failed send shows up as a receive time-out; a port without a device as RESULT_NO_PORT there.
  SendFrame(c.TxFrame, static_cast<unsigned int>(len + 1), port, secret);
  // A key has no business staying in the frame buffer once it is on its way.
  if (secret.any() || KeyBytesOf(c.TxFrame, len + 1).any()) common::Wipe(c.TxFrame, sizeof c.TxFrame);
  if (const int r = ReceiveFrame(&c, c.RxFrame, &c.RxLen, port); r != RESULT_OK) return r;
  if (CheckCRC(c.RxFrame, c.RxLen) != RESULT_OK) return RESULT_CRC_ERROR;
  // A network answer of fewer than five bytes can pass the CRC test, yet has no status byte of its
  // own: its "status" would be a CRC byte.
  if (c.RxLen < 5) return RESULT_BAD_RESPONSE;
  reply->frame = c.RxFrame;
  reply->length = c.RxLen;
  reply->context = &c;
  return RESULT_OK;
}

}  // namespace vorlex::link
