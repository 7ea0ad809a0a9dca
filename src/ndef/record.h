// One record of a message as it lies in the bytes: its header flags and where its parts are.
#pragma once

#include <cstdint>

namespace vorlex::ndef {

inline constexpr uint8_t kMb = 0x80, kMe = 0x40, kCf = 0x20, kSr = 0x10, kIl = 0x08, kTnfMask = 0x07;

struct RecordPlace {
  uint8_t header = 0;
  uint64_t type_at = 0, type_len = 0, id_at = 0, id_len = 0, payload_at = 0, payload_len = 0, end = 0;
};

// Reads the record at `at` of the message m[0..len) and checks it against its place in the
// message: MB on the first record only, ME on the last with no byte after it. 0, or the
// NDEF_ERROR_ code of what is wrong. `at` must lie inside the message.
uint8_t ReadRecord(const uint8_t* m, uint64_t len, uint64_t at, RecordPlace& r);

}  // namespace vorlex::ndef
