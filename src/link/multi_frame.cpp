// GetInventoryDataFromPort1: collects a whole frame sequence on either side, bounded by RxFrame.
#include "link/multi_frame.h"

#include "link/port_io.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {

bool FrameSequenceComplete(const unsigned char* bytes, int count) {
  int pos = 0;
  while (pos < count) {
    const int rem = count - pos;
    const int frame = bytes[pos] + 1;
    if (rem < frame) return false;
    if (rem == frame) {
      // Only the frame ending at the last byte decides; one of 1-2 bytes has no status to mark more.
      if (frame < 3) return true;
      const unsigned char status = bytes[pos + 2];
      return status != kMoreFrames && status != kMoreFramesToo;
    }
    pos += frame;
  }
  return false;  // the last whole frame said more are due (or nothing came)
}

namespace {

// Network side: L is 1000 ms, or the limit a command in progress has set.
uint32_t SequenceLimitMs(const Context& context) { return context.answer_limit_ms.value_or(1000u); }

}  // namespace

int ReceiveFrameSequence(Context* context, unsigned char* buf, int* count, int port) {
  const auto complete = [](const unsigned char* bytes, int n) { return FrameSequenceComplete(bytes, n); };
  *count = 0;
  if (IsSerialPort(port)) {
    // The read returns at the last byte of the sequence, never after a quiet interval.
    return SerialReceive(buf, count, port, {1000, 10000}, complete);
  }
  if (IsNetPort(port)) {
    if (context == nullptr) return RESULT_COMM_ERROR;  // no connection made on this index
    return NetReceiveUntil(*context, buf, count, port, {1500, SequenceLimitMs(*context), 3000}, complete);
  }
  return RESULT_NO_PORT;
}

}  // namespace vorlex::link

int GetInventoryDataFromPort1(unsigned char* buf, int* count, int port) {
  using namespace vorlex::link;
  if (buf == nullptr || count == nullptr) return RESULT_BAD_PARAM;
  return ReceiveFrameSequence(FindContext(port).get(), buf, count, port);
}
