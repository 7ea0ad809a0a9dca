// The send and receive steps under the exported building blocks, by side. SendDataToPort and
// GetDataFromPort dispatch on the port index to these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/secret_mask.h"
#include "platform/function_ref.h"

namespace vorlex::link {

struct Context;

// Overall receive limit: 1500 ms, or the connection's answer_limit_ms while a command sets one (a
// connection without a context runs none).
uint32_t ReceiveLimitMs(const Context* context);

// SendDataToPort with the bytes `secret` marks kept out of the trace log: the send step of every
// command (SendDataToPort itself marks none beyond what a frame's layout shows).
int SendFrame(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret);

// The receive steps of one answer frame and of a frame sequence, on the connection `context` (null:
// the index has none). A command passes the context it holds, never the index alone: the index may
// have another connection by now.
int ReceiveFrame(Context* context, unsigned char* buf, int* count, int port);
int ReceiveFrameSequence(Context* context, unsigned char* buf, int* count, int port);

// Serial side (port 1-255).
int SerialSend(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret);

struct SerialLimits {
  uint32_t nothing_ms;  // fail when nothing has come after this long
  uint32_t overall_ms;  // fail when the answer is not complete after this long
};
// Reads chunks of up to 100 bytes into buf until `complete(count)` holds for the bytes so far.
// Never writes past kRxFrameSize bytes: an answer that would is RESULT_COMM_ERROR.
int SerialReceive(unsigned char* buf, int* count, int port, SerialLimits limits,
                  platform::FunctionRef<bool(const unsigned char*, int)> complete);

// Network side (port 1024-65535).
int NetSend(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret);
// One answer frame: chunks of 300, nothing after 500 ms, overall ReceiveLimitMs().
int NetReceive(Context& context, unsigned char* buf, int* count, int port);

struct NetLimits {
  uint32_t nothing_ms;  // fail when nothing has come after this long
  uint32_t overall_ms;  // fail when the answer is not complete after this long
  size_t chunk;         // bytes asked of one receive
};
// Assembles what arrives in the connection's RxFrame (RxLen counts it) until `complete(RxFrame,
// RxLen)` holds, then copies it to buf and sets *count; on failure *count stays 0 and RxFrame/RxLen
// hold what came. Never writes past kRxFrameSize bytes: an answer that would is RESULT_COMM_ERROR.
// A peer that closed or reset the connection fails at once.
int NetReceiveUntil(Context& context, unsigned char* buf, int* count, int port, NetLimits limits,
                    platform::FunctionRef<bool(const unsigned char*, int)> complete);

// Writes a trace line when the index's trace flag is set, `secret`'s bytes masked (WriteTraceLine).
void TraceIfOn(int port, const char* tag, const unsigned char* bytes, int count,
               const SecretMask& secret = {});

// Stops and joins every keepalive thread and closes what is still open; run when the library unloads.
void ShutdownNetwork();

}  // namespace vorlex::link
