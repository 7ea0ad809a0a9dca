/*
 * Turns an encoded answer and an optional fault into a list of writes, doing no I/O itself. Faults
 * that keep the answer in one piece break out to the shared push at the end; silence and splitting
 * return early.
 */
#include "core/fault.h"

#include <algorithm>

namespace vorlex::sim {

WritePlan PlanWrites(Bytes wire, const std::optional<Fault>& fault) {
  WritePlan plan;
  if (!fault) {
    plan.chunks.push_back(std::move(wire));
    return plan;
  }
  switch (fault->kind) {
    case Fault::Kind::NoAnswer:
      return plan;
    case Fault::Kind::BadCrc:
      // With several frames back to back, only the last one's CRC is spoiled.
      if (!wire.empty()) wire.back() ^= 0x01;
      break;
    case Fault::Kind::StrayByte:
      wire.push_back(kStrayByte);
      break;
    case Fault::Kind::Truncate:
      // The min keeps resize from padding a short answer with zeros.
      wire.resize(std::min(wire.size(), fault->keep));
      break;
    case Fault::Kind::Split: {
      size_t at = 0;
      for (size_t size : fault->chunks) {
        if (at >= wire.size()) break;
        const size_t n = std::min(size, wire.size() - at);
        // A 10-byte answer with sizes 3, 0, 4 goes out as 3, 4 and the remaining 3 bytes; the zero
        // makes no write.
        if (n == 0) continue;
        plan.chunks.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at),
                                 wire.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
      }
      if (at < wire.size())
        plan.chunks.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at), wire.end());
      plan.gap_ms = fault->gap_ms;
      return plan;
    }
    case Fault::Kind::Delay:
      plan.delay_ms = fault->delay_ms;
      break;
    case Fault::Kind::HangUp:
      wire.resize(wire.size() / 2);
      plan.hang_up = true;
      break;
  }
  if (!wire.empty()) plan.chunks.push_back(std::move(wire));
  return plan;
}

}  // namespace vorlex::sim
