// The protocol control byte of the ISO14443-4 I-blocks that the processor-card and DESFire layers
// send. BlockPcb holds the byte of the last I-block whose number was advanced: 0x0A (block 0) or
// 0x0B (block 1), both with a CID byte following. It belongs to the connection's ISO14443-4 state:
// every operation runs under its context's lock.
#pragma once

#include <cstdint>

#include "iso14443_4/protocol_state.h"

namespace vorlex::iso14443_4 {

inline constexpr uint8_t kIBlock0 = 0x0A, kIBlock1 = 0x0B;

// The control byte of the I-block about to be sent: the block number toggles.
inline uint8_t NextIBlock(link::Context& c) {
  uint8_t& pcb = ProtocolOf(c).BlockPcb;
  pcb = pcb == kIBlock0 ? kIBlock1 : kIBlock0;
  return pcb;
}

// A PPS restarts the numbering: the next I-block goes out as block 0.
inline void ResetAfterPps(link::Context& c) { ProtocolOf(c).BlockPcb = kIBlock1; }

// The block is sent as block 0 whatever came before, and the numbering goes on from there.
inline uint8_t ForceBlockZero(link::Context& c) {
  ProtocolOf(c).BlockPcb = kIBlock0;
  return kIBlock0;
}

// Option bytes every block of these layers goes out with on the transparent channel.
inline constexpr int kOption1 = 0xCF, kOption2 = 0x0F;

}  // namespace vorlex::iso14443_4
