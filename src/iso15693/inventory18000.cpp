// Inventory18000: the ISO18000-3 mode 3 inventory, whose answer comes as several frames that are
// joined into one list of tag data.
#include <cstring>

#include "iso15693/frame_walk.h"
#include "link/command.h"
#include "link/port_io.h"

using namespace vorlex::link;
using vorlex::iso15693::kInventory18000Limit;

int Inventory18000(unsigned char* ComAdr, int Cmd, unsigned char* Data, int* DataLen, int* CardNum,
                   int port) {
  if (ComAdr == nullptr || Data == nullptr || DataLen == nullptr || CardNum == nullptr)
    return RESULT_BAD_PARAM;
  PortGuard guard(port);
  Context& f = *guard;
  // The multi-frame receive runs with its own limits, those of no inventory in progress.
  f.answer_limit_ms.reset();
  std::memset(f.RxFrame, 0, kInventory18000Limit);
  const unsigned char request[4] = {5, *ComAdr, Request::Low8(Cmd), kIso18000};
  std::memcpy(f.TxFrame, request, sizeof request);
  GetCRC(f.TxFrame, sizeof request);
  // A context that is no longer its index's (closed, or reopened, while this call waited for its
  // lock) must not reach the connection that now stands there.
  if (!IsContextOf(f, port)) return IsNetPort(port) ? RESULT_COMM_ERROR : RESULT_NO_PORT;
  // A failed send shows up as a receive time-out.
  SendDataToPort(f.TxFrame, sizeof request + 2, port);
  const int received = ReceiveFrameSequence(&f, f.RxFrame, &f.RxLen, port);
  if (received != RESULT_OK) return received;
  if (f.RxLen > kInventory18000Limit) return RESULT_BAD_RESPONSE;

  // The joined data are never longer than the sequence, so Data's 5000 bytes always hold them.
  const auto walk = vorlex::iso15693::WalkInventoryFrames(f.RxFrame, f.RxLen, Data, kInventory18000Limit);
  *DataLen = walk.data_len;
  *CardNum = walk.card_num;
  return walk.result;
}
