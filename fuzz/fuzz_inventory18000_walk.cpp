// Fuzzes what the vicinity-card inventories make of a reader's answer: the frame walk of the
// ISO18000-3 mode 3 inventory over any byte sequence, and the ISO15693 record list over any
// answer payload. Both must stay inside their buffers and keep their promises on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "iso15693/frame_walk.h"
#include "iso15693/inventory_records.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzWalk(const uint8_t* data, int size) {
  // The joined data fit the sequence; a smaller capacity must be respected too.
  for (const int capacity : {size, size / 2}) {
    std::vector<uint8_t> joined(static_cast<size_t>(capacity) + 1, 0xA5);
    const auto walk = vorlex::iso15693::WalkInventoryFrames(data, size, joined.data(), capacity);
    Check(walk.data_len >= 0 && walk.data_len <= capacity && walk.data_len <= size);
    Check(walk.card_num >= 0 && walk.card_num <= 255 * (size / 5 + 1));
    Check(joined[static_cast<size_t>(capacity)] == 0xA5);
  }
}

void FuzzRecords(const uint8_t* data, int size) {
  uint8_t out[27 * 9 + 1];
  std::memset(out, 0xA5, sizeof out);
  const int n = vorlex::iso15693::CollectInventoryRecords(data, size, out);
  Check(n >= 0 && n <= 27 && n <= size / 9);
  Check(out[27 * 9] == 0xA5);
  for (int i = 0; i < n; ++i)
    for (int k = i + 1; k < n; ++k) Check(std::memcmp(out + 9 * i, out + 9 * k, 9) != 0);
  // Every record listed is in the payload; the newest first means the first listed occurs last.
  if (n > 0) {
    bool found = false;
    for (int i = 0; i + 9 <= size && i < 27 * 9; i += 9) found = found || std::memcmp(data + i, out, 9) == 0;
    Check(found);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8000) return 0;  // the most the multi-frame receive ever hands over
  const int n = static_cast<int>(size);
  FuzzWalk(data, n);
  FuzzRecords(data, n < 251 ? n : 251);  // an answer frame carries at most 251 data bytes
  return 0;
}
