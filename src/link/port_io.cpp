// Dispatch of the two steps every command runs, on the port index.
#include "link/port_io.h"

#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {

uint32_t ReceiveLimitMs(const Context* context) {
  if (context != nullptr && context->answer_limit_ms) return *context->answer_limit_ms;
  return 1500u;
}

int SendFrame(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret) {
  if (buf == nullptr && count > 0) return RESULT_BAD_PARAM;
  if (IsSerialPort(port)) return SerialSend(buf, count, port, secret);
  if (IsNetPort(port)) return NetSend(buf, count, port, secret);
  return RESULT_NO_PORT;
}

int ReceiveFrame(Context* context, unsigned char* buf, int* count, int port) {
  *count = 0;
  if (IsSerialPort(port)) {
    // Complete when exactly the length byte plus one bytes are in, and the frame can hold a status.
    return SerialReceive(buf, count, port, {500, ReceiveLimitMs(context)},
                         [](const unsigned char* b, int n) { return n > 0 && b[0] + 1 == n && b[0] > 3; });
  }
  if (IsNetPort(port)) {
    // Only an open (or OpenNet-made) connection has a socket, and so a context to assemble in.
    if (context == nullptr) return RESULT_COMM_ERROR;
    return NetReceive(*context, buf, count, port);
  }
  return RESULT_NO_PORT;
}

}  // namespace vorlex::link

int SendDataToPort(unsigned char* buf, unsigned int count, int port) {
  return vorlex::link::SendFrame(buf, count, port, {});
}

int GetDataFromPort(unsigned char* buf, int* count, int port) {
  using namespace vorlex::link;
  if (buf == nullptr || count == nullptr) return RESULT_BAD_PARAM;
  return ReceiveFrame(FindContext(port).get(), buf, count, port);
}
