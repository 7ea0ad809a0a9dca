#include "live_feed.h"

#include <chrono>

namespace vorlexd {

void LiveFeed::Publish(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    if (lines_.size() > kKept) {
      lines_.pop_front();
      ++first_;
    }
  }
  wake_.notify_all();
}

std::uint64_t LiveFeed::Now() {
  std::lock_guard lock(mutex_);
  return first_ + lines_.size();
}

bool LiveFeed::Next(std::uint64_t& cursor, std::string& line, int timeout_ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                 [&] { return closed_ || cursor < first_ + lines_.size(); });
  if (closed_) return false;
  if (cursor < first_) cursor = first_;
  if (cursor < first_ + lines_.size()) {
    line = lines_[static_cast<std::size_t>(cursor - first_)];
    ++cursor;
  } else {
    line.clear();
  }
  return true;
}

void LiveFeed::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

}  // namespace vorlexd
