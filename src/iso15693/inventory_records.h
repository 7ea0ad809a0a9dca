// The records of an ISO15693 inventory answer: 9 bytes each, the tag's DSFID then its 8 UID bytes.
#pragma once

#include <cstdint>

namespace vorlex::iso15693 {

inline constexpr int kRecordSize = 9;
// One answer frame carries at most 251 data bytes: 27 whole records.
inline constexpr int kMaxRecords = 27;

// Cuts payload[0..size-1] into whole 9-byte records (a shorter tail is ignored, at most 27 are
// taken), keeps the first occurrence of each (equal in all 9 bytes) and writes the kept ones to
// `out`, the last newly seen first. Returns their count; writes count x 9 bytes and nothing else,
// so `out` needs 243 bytes at most. Pure.
int CollectInventoryRecords(const uint8_t* payload, int size, uint8_t* out);

}  // namespace vorlex::iso15693
