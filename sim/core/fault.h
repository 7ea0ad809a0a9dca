// Faults a test can inject into the reader's next answer, and how an answer goes onto the wire.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/frame.h"

namespace vorlex::sim {

struct Fault {
  enum class Kind {
    NoAnswer,   // stay silent
    BadCrc,     // flip the lowest bit of the answer's last CRC byte
    StrayByte,  // one extra byte behind the answer, in the same write
    Truncate,   // send only the first `keep` bytes
    Split,      // write in pieces of `chunks` sizes (the rest as a last piece), `gap_ms` apart
    Delay,      // wait `delay_ms` before answering
    HangUp,     // send the first half of the answer, then close the connection
  } kind;
  std::vector<size_t> chunks = {};
  int gap_ms = 0;
  int delay_ms = 0;
  size_t keep = 0;
};

// The writes of one answer: the pieces in order, a pause before the first and between the others,
// and whether the connection is closed after the last.
struct WritePlan {
  std::vector<Bytes> chunks;
  int delay_ms = 0;
  int gap_ms = 0;
  bool hang_up = false;
};

// The byte the StrayByte fault appends.
inline constexpr uint8_t kStrayByte = 0x55;

// How `wire` (one or several encoded frames back to back) is written when `fault` applies to it.
WritePlan PlanWrites(Bytes wire, const std::optional<Fault>& fault);

}  // namespace vorlex::sim
