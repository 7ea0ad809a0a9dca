// Dispatch of the two steps every command runs, on the port index.
#include "link/port_io.h"

#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {

uint32_t ReceiveLimitMs() {
  const Frames& f = Buffers();
  return f.InventoryInProgress ? static_cast<uint32_t>(f.ScanTime) * 100u : 1500u;
}

}  // namespace vorlex::link

int SendDataToPort(unsigned char* buf, unsigned int count, int port) {
  using namespace vorlex::link;
  if (buf == nullptr && count > 0) return RESULT_BAD_PARAM;
  if (IsSerialPort(port)) return SerialSend(buf, count, port);
  if (IsNetPort(port)) return NetSend(buf, count, port);
  return RESULT_NO_PORT;
}

int GetDataFromPort(unsigned char* buf, int* count, int port) {
  using namespace vorlex::link;
  if (buf == nullptr || count == nullptr) return RESULT_BAD_PARAM;
  *count = 0;
  if (IsSerialPort(port)) {
    // Complete when exactly the length byte plus one bytes are in, and the frame can hold a status.
    return SerialReceive(buf, count, port, {500, ReceiveLimitMs()},
                         [](const unsigned char* b, int n) { return n > 0 && b[0] + 1 == n && b[0] > 3; });
  }
  if (IsNetPort(port)) return NetReceive(buf, count, port);
  return RESULT_NO_PORT;
}
