#include "iso15693/frame_walk.h"

#include <cstring>

#include "vorlex.h"

namespace vorlex::iso15693 {
namespace {

bool CarriesTagData(uint8_t status) {
  return status == 0x00 || status == 0x21 || status == 0x22 || status == 0x23;
}

}  // namespace

FrameWalk WalkInventoryFrames(const uint8_t* seq, int count, uint8_t* joined, int capacity) {
  FrameWalk walk;
  auto malformed = [&walk] {
    walk.result = RESULT_BAD_RESPONSE;
    return walk;
  };
  if (count <= 0) return malformed();
  int pos = 0;
  while (pos < count) {
    const int length = seq[pos];
    if (length < 2 || length + 1 > count - pos) return malformed();
    const uint8_t status = seq[pos + 2];
    walk.result = status;
    if (!CarriesTagData(status)) break;
    const int data = length - 5;
    if (data < 0 || data > capacity - walk.data_len) return malformed();
    walk.card_num += seq[pos + 3];
    std::memcpy(joined + walk.data_len, seq + pos + 4, static_cast<size_t>(data));
    walk.data_len += data;
    pos += length + 1;
  }
  return walk;
}

}  // namespace vorlex::iso15693
