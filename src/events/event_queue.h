// The queue of a monitor without a callback: bounded, in order, numbered without a gap. When it is
// full, later events are dropped and counted, and the first event taken after that makes room for
// one OVERFLOW event at the end that says how many were lost there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "vorlex.h"

namespace vorlex::events {

class EventQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  explicit EventQueue(int port) : port_(port) {}

  // Numbers the event and queues it, or counts it as dropped when the queue is full.
  void Push(VorlexCardEvent event);
  enum class Taken { kEvent, kTimeout, kClosed };
  // The oldest event, waiting up to timeout_ms for one.
  Taken Take(VorlexCardEvent* out, int timeout_ms);
  // Wakes every waiter and refuses every later Take: the monitor has stopped.
  void Close();

 private:
  const int port_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable arrived_;
  std::deque<VorlexCardEvent> events_;
  unsigned int dropped_ = 0;
  unsigned int next_sequence_ = 1;
  bool closed_ = false;
};

}  // namespace vorlex::events
