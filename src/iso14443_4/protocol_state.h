// What the ISO14443-4 layer keeps of a connection: the block numbering, the card identifier of the
// senders and the frame size the card's ATS announced; and the hook through which the layers above
// learn that the card was activated again (their card sessions end there), without this layer
// naming them. Guarded by the connection's lock, like the whole context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/state.h"

namespace vorlex::iso14443_4 {

// What a layer above does when the card's protocol starts again on the connection. A listener
// lives as long as the connection's context (it is a layer state of the same context).
class ReactivationListener {
 public:
  // A RATS went out: the card starts its protocol afresh, whatever it answered.
  virtual void Activated() = 0;
  // A PPS went out: the card's session is over.
  virtual void ParametersSelected() = 0;

 protected:
  ~ReactivationListener() = default;
};

// The frame size a card accepts when its ATS names none (ISO/IEC 14443-4 default, 32 bytes).
inline constexpr size_t kDefaultFrameSize = 32;
// The smallest frame size an ATS or a RATS can announce.
inline constexpr size_t kSmallestFrameSize = 16;

struct ProtocolState final : link::LayerState {
  uint8_t BlockPcb = 0x0B;  // I-block control byte of the last numbered block, 0x0A or 0x0B
  uint8_t CardCid = 0;      // card identifier of the ISO14443-4 senders
  // The largest block the card accepts (from its ATS): control byte, CID, information and CRC.
  size_t frame_size = kDefaultFrameSize;
  // The largest block the card may send (what the last RATS announced); the smallest there is
  // until the library sees an activation.
  size_t host_frame_size = kSmallestFrameSize;
  std::vector<ReactivationListener*> listeners;
};

// The connection's ISO14443-4 state, made on first use. The caller holds the connection's lock.
inline ProtocolState& ProtocolOf(link::Context& connection) { return connection.State<ProtocolState>(); }

// `listener` is told of every RATS and PPS on the connection from now on.
void Subscribe(link::Context& connection, ReactivationListener& listener);

// A RATS with the parameter byte `parameter` went out on the connection; it gives the frame size
// the card may send, and `ats` (its length byte first, `available` bytes, null when the card gave
// none) the one the card accepts. Every listener is told.
void RatsSent(link::Context& connection, uint8_t parameter, const unsigned char* ats, size_t available);
// A PPS is going out: the next I-block is block 0, and every listener is told.
void PpsSent(link::Context& connection);

// The frame size an ATS announces (its format byte's FSCI), or kDefaultFrameSize when the ATS has
// no format byte. Pure.
size_t FrameSizeOfAts(const unsigned char* ats, size_t available);
// The frame size a RATS announces for the host (its parameter byte's FSDI). Pure.
size_t FrameSizeOfRats(uint8_t parameter);

}  // namespace vorlex::iso14443_4
