// Which bytes of a frame sent to the reader are key material: the trace log writes them as "** ",
// and the buffers that held them are wiped once the frame is on its way.
#pragma once

#include <bitset>
#include <cstddef>

#include "link/state.h"

namespace vorlex::link {

// Positions in a frame (or in the bytes a layer hands down to become part of one). A request frame
// is at most kTxFrameSize bytes; marks beyond that are dropped.
class SecretMask {
 public:
  SecretMask& Mark(size_t first, size_t count) {
    for (size_t i = first; i < first + count && i < kTxFrameSize; ++i) bits_.set(i);
    return *this;
  }
  bool test(size_t position) const { return position < kTxFrameSize && bits_.test(position); }
  bool any() const { return bits_.any(); }
  // The marks moved `by` positions on: where the bytes stand once a layer below puts its own in front.
  SecretMask Shifted(size_t by) const {
    SecretMask moved;
    moved.bits_ = bits_ << by;
    return moved;
  }
  SecretMask& operator|=(const SecretMask& other) {
    bits_ |= other.bits_;
    return *this;
  }

 private:
  std::bitset<kTxFrameSize> bits_;
};

// The key bytes a reader command shows by its own layout, whoever built the frame: the six key
// bytes of the ISO14443A load-key and authenticate-with-key commands, and key A and key B (never
// the access bits between them) of a Mifare sector trailer that is written or checked. A trailer
// is block 3 of each 4-block sector below block 128 and block 15 of each 16-block sector from
// there (a 4K card's upper sectors). Marks may reach past a frame cut short.
SecretMask KeyBytesOf(const unsigned char* frame, int size);

}  // namespace vorlex::link
