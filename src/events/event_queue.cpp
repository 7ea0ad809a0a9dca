#include "events/event_queue.h"

#include <chrono>

#include "platform/platform.h"

namespace vorlex::events {

void EventQueue::Push(VorlexCardEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (events_.size() >= kCapacity) {
      ++dropped_;
      return;
    }
    event.Sequence = next_sequence_++;
    events_.push_back(event);
  }
  arrived_.notify_one();
}

EventQueue::Taken EventQueue::Take(VorlexCardEvent* out, int timeout_ms) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return closed_ || !events_.empty(); });
  if (closed_) return Taken::kClosed;
  if (events_.empty()) return Taken::kTimeout;
  *out = events_.front();
  events_.pop_front();
  if (dropped_ > 0) {
    // Where the lost events would have been: after everything queued before them.
    VorlexCardEvent overflow{};
    overflow.Kind = VORLEX_EVENT_OVERFLOW;
    overflow.Port = port_;
    overflow.Time = platform::TickMs();
    overflow.Dropped = dropped_;
    overflow.Sequence = next_sequence_++;
    events_.push_back(overflow);
    dropped_ = 0;
  }
  return Taken::kEvent;
}

void EventQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    events_.clear();
  }
  arrived_.notify_all();
}

}  // namespace vorlex::events
