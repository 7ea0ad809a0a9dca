#include "iso15693/inventory_records.h"

#include <cstring>

namespace vorlex::iso15693 {

int CollectInventoryRecords(const uint8_t* payload, int size, uint8_t* out) {
  int total = size > 0 ? size / kRecordSize : 0;
  if (total > kMaxRecords) total = kMaxRecords;
  const uint8_t* kept[kMaxRecords];
  int count = 0;
  for (int i = 0; i < total; ++i) {
    const uint8_t* record = payload + i * kRecordSize;
    bool seen = false;
    for (int k = 0; k < count && !seen; ++k) seen = std::memcmp(kept[k], record, kRecordSize) == 0;
    if (!seen) kept[count++] = record;
  }
  // Each new record goes in front of those already listed: the list runs newest first.
  for (int k = 0; k < count; ++k) std::memcpy(out + k * kRecordSize, kept[count - 1 - k], kRecordSize);
  return count;
}

}  // namespace vorlex::iso15693
