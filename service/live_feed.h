// What the status page follows live: each reader status and card event, handed to every open
// /events stream. A slow reader of the stream loses the oldest of its lines, never blocks the service.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace vorlexd {

class LiveFeed {
 public:
  void Publish(const std::string& line);
  // Waits up to timeout_ms for lines after `cursor`; false when the feed closed.
  bool Next(std::uint64_t& cursor, std::string& line, int timeout_ms);
  std::uint64_t Now();
  void Close();

 private:
  static constexpr std::size_t kKept = 256;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::deque<std::string> lines_;
  std::uint64_t first_ = 0;  // the number of lines_.front()
  bool closed_ = false;
};

}  // namespace vorlexd
