/*
 * Queues bytes with their arrival times and cuts frames off the front. Next yields one frame per
 * call, so a Feed carrying several needs repeated calls.
 */
#include "core/frame_cutter.h"

#include <algorithm>

namespace vorlex::sim {

void FrameCutter::Feed(const uint8_t* data, size_t size, Nanos now) {
  for (size_t i = 0; i < size; ++i) pending_.push_back(Byte{data[i], now});
}

void FrameCutter::Expire(Nanos now) {
  if (auto at = expiry(); at && now >= *at) {
    pending_.clear();
    ++dropped_;
  }
}

std::optional<Nanos> FrameCutter::expiry() const {
  if (pending_.empty()) return std::nullopt;
  // Counted from the newest byte, so each arrival renews the wait.
  return pending_.back().arrival + kResyncGap;
}

std::optional<FrameCutter::Frame> FrameCutter::Next() {
  while (!pending_.empty() && pending_.front().value == 0) {
    pending_.pop_front();
    ++zero_bytes_;
  }
  if (pending_.empty()) return std::nullopt;
  const size_t size = size_t{pending_.front().value} + 1;
  if (pending_.size() < size) return std::nullopt;
  Frame frame;
  // Two 6-byte frames arriving together at 1000 with a byte time of 100 start at 1000 and 1600, as
  // if sent one after the other.
  frame.start = std::max(pending_.front().arrival, wire_free_);
  frame.raw.reserve(size);
  for (size_t i = 0; i < size; ++i) frame.raw.push_back(pending_[i].value);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  wire_free_ = frame.start + static_cast<Nanos>(size) * byte_time_;
  return frame;
}

}  // namespace vorlex::sim
