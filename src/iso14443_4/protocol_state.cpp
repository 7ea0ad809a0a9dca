#include "iso14443_4/protocol_state.h"

#include "iso14443_4/block_pcb.h"

namespace vorlex::iso14443_4 {

void Subscribe(link::Context& connection, ReactivationListener& listener) {
  ProtocolOf(connection).listeners.push_back(&listener);
}

void RatsSent(link::Context& connection, uint8_t parameter, const unsigned char* ats, size_t available) {
  ProtocolState& state = ProtocolOf(connection);
  state.frame_size = FrameSizeOfAts(ats, available);
  state.host_frame_size = FrameSizeOfRats(parameter);
  for (ReactivationListener* listener : state.listeners) listener->Activated();
}

void PpsSent(link::Context& connection) {
  ResetAfterPps(connection);
  for (ReactivationListener* listener : ProtocolOf(connection).listeners) listener->ParametersSelected();
}

namespace {

// FSCI and FSDI share their code: 0-8, and 256 bytes for the codes above.
size_t FrameSizeOfCode(uint8_t code) {
  static constexpr size_t kSizes[16] = {16,  24,  32,  40,  48,  64,  96,  128,
                                        256, 256, 256, 256, 256, 256, 256, 256};
  return kSizes[code & 0x0F];
}

}  // namespace

size_t FrameSizeOfAts(const unsigned char* ats, size_t available) {
  // TL counts itself; a format byte is there when TL is at least 2.
  if (ats == nullptr || available < 2 || ats[0] < 2) return kDefaultFrameSize;
  return FrameSizeOfCode(ats[1]);
}

size_t FrameSizeOfRats(uint8_t parameter) { return FrameSizeOfCode(static_cast<uint8_t>(parameter >> 4)); }

}  // namespace vorlex::iso14443_4
