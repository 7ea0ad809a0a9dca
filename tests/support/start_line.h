// Holds threads until all of them have come, so that they start together.
//
// std::latch is not used: on mingw-w64 its libstdc++ waits through a shared pool of condition
// variables and may miss the last arrival's wake-up, leaving a thread waiting for ever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vorlex::test {

class StartLine {
 public:
  explicit StartLine(std::ptrdiff_t count) : left_(count) {}
  StartLine(const StartLine&) = delete;
  StartLine& operator=(const StartLine&) = delete;

  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--left_ <= 0) {
      all_here_.notify_all();
      return;
    }
    all_here_.wait(lock, [this] { return left_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  std::ptrdiff_t left_;
};

}  // namespace vorlex::test
