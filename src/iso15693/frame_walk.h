// The walk over the frames of an ISO18000-3 mode 3 inventory answer: frames back to back, each
// [length L, address, status, tag count, L-5 bytes of tag data, CRC lo, CRC hi].
#pragma once

#include <cstdint>

namespace vorlex::iso15693 {

// The longest frame sequence, and so the most tag data, an inventory hands over.
inline constexpr int kInventory18000Limit = 5000;

struct FrameWalk {
  int result = 0;    // the status of the last frame walked, or RESULT_BAD_RESPONSE
  int data_len = 0;  // bytes written to `joined`
  int card_num = 0;  // the sum of the walked frames' tag counts
};

// Walks seq[0..count-1]. A frame with status 0x00, 0x21, 0x22 or 0x23 adds its tag count and
// appends its tag data to `joined`; a frame with any other status ends the walk and gives the
// result. A frame that cannot be walked - one that runs past the end, has no status byte, or
// carries data but is too short for its tag count (L below 5) - ends the walk with
// RESULT_BAD_RESPONSE; what was joined before it stays. Never writes more than `capacity` bytes
// (tag data that would not fit also ends the walk with RESULT_BAD_RESPONSE); `joined` needs no
// more than `count` bytes. An empty sequence is RESULT_BAD_RESPONSE. CRCs are not tested. Pure.
FrameWalk WalkInventoryFrames(const uint8_t* seq, int count, uint8_t* joined, int capacity);

}  // namespace vorlex::iso15693
