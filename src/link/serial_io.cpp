// The serial side of the send and receive steps.
#include "link/port_io.h"
#include "link/state.h"
#include "link/system_error.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {
namespace {

constexpr size_t kChunk = 100;
constexpr int kIntervalMs = 15;
// A read of up to 100 bytes waits at most 20 ms per requested byte plus 20 ms.
constexpr int kReadTotalMs = 20 * static_cast<int>(kChunk) + 20;

}  // namespace

int SerialSend(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret) {
  const vorlex::platform::Handle device = Ports().Serial(port);
  if (device == platform::kNoDevice) return RESULT_NO_PORT;
  platform::SerialPurge(device);
  const long written = platform::SerialWrite(device, buf, count, 10 * static_cast<int>(count) + 50);
  if (written < static_cast<long>(count))
    return Failed(port, RESULT_COMM_ERROR, written < 0 ? platform::LastSystemError() : 0,
                  "the frame could not be written to the serial device in time");
  TraceIfOn(port, "W;", buf, static_cast<int>(count), secret);
  return RESULT_OK;
}

int SerialReceive(unsigned char* buf, int* count, int port, SerialLimits limits,
                  platform::FunctionRef<bool(const unsigned char*, int)> complete) {
  *count = 0;
  const vorlex::platform::Handle device = Ports().Serial(port);
  if (device == platform::kNoDevice) return RESULT_NO_PORT;
  const uint32_t start = platform::TickMs();
  for (;;) {
    const size_t room = kRxFrameSize - static_cast<size_t>(*count);
    if (room == 0) return Failed(port, RESULT_COMM_ERROR, 0, "the answer overflowed the 8000-byte buffer");
    const size_t want = room < kChunk ? room : kChunk;
    unsigned char* chunk = buf + *count;
    const int before = *count;
    // No read runs past the overall limit: the last one is cut short to end with it.
    const uint32_t spent = platform::TickMs() - start;
    const uint32_t left = spent < limits.overall_ms ? limits.overall_ms - spent + 1 : 1;
    const int total = left < static_cast<uint32_t>(kReadTotalMs) ? static_cast<int>(left) : kReadTotalMs;
    // The read returns at the last byte of what we wait for, never after a quiet interval.
    const long n = platform::SerialRead(device, chunk, want, total, kIntervalMs, [&](size_t got) {
      return complete(buf, before + static_cast<int>(got));
    });
    if (n < 0)
      return Failed(port, RESULT_COMM_ERROR, platform::LastSystemError(),
                    "the read from the serial device failed");  // waiting longer cannot help
    if (n > 0) {
      *count += static_cast<int>(n);
      TraceIfOn(port, "R;", chunk, static_cast<int>(n));
    }
    if (complete(buf, *count)) return Succeeded(port);
    const uint32_t elapsed = platform::TickMs() - start;
    if (elapsed > limits.nothing_ms && *count == 0)
      return Failed(port, RESULT_COMM_ERROR, 0, "no answer from the reader in time");
    if (elapsed > limits.overall_ms)
      return Failed(port, RESULT_COMM_ERROR, 0, "no complete answer from the reader in time");
  }
}

}  // namespace vorlex::link
