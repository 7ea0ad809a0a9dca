// One connection's card monitor: the rounds of walks, what arrived and left, the reader lost and
// opened again, and the delivery of the events, all on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "events/event_queue.h"
#include "events/walk.h"
#include "vorlex.h"

namespace vorlex::events {

struct MonitorSettings {
  int port = 0;
  int families = 0;
  int interval_ms = 0;
  int misses_to_leave = 1;
  VorlexEventCallback callback = nullptr;  // null: the events queue
  void* context = nullptr;
  std::string host;  // a network connection's host, to open it again
};

class Monitor {
 public:
  explicit Monitor(MonitorSettings settings) : settings_(std::move(settings)), queue_(settings_.port) {}
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // The thread's body: rounds until it is stopped, or until the program closes the connection.
  void Run();
  // Asks the thread to end at its next step (a wait ends at once) and wakes WaitCardEvent.
  void RequestStop();
  // Whether the calling thread is this monitor's own (inside its callback, or closing its own
  // connection to open it again).
  bool OnOwnThread() const;
  // Whether the calling thread is a monitor closing its own connection to open it again.
  static bool ClosingOwnConnection();

  bool queued() const { return settings_.callback == nullptr; }
  EventQueue& queue() { return queue_; }

 private:
  struct Present {
    std::vector<unsigned char> key;
    VorlexCardEvent event;  // as it arrived
    int missed = 0;         // rounds in a row without it
  };

  // One round of every family's walk, each walk's events delivered as it ends; the dead link's
  // result when a walk failed so.
  int Round();
  // The events of a walk: what it saw that was not there, and what it missed often enough.
  void Compare(const std::vector<SeenCard>& seen, int polled, std::vector<VorlexCardEvent>& events);
  void Lose(int result, std::vector<VorlexCardEvent>& events);
  // Closes the dead connection and opens it again with the backoff; false when stopped first.
  bool Reconnect(std::vector<VorlexCardEvent>& events);
  bool Reopen();
  // Hands the events over, in order, outside every lock; none after a stop.
  void Deliver(std::vector<VorlexCardEvent>& events);
  // Waits ms; true when stopped meanwhile.
  bool Pause(int ms);
  bool stopping() const { return stop_.load(std::memory_order_acquire); }

  const MonitorSettings settings_;
  EventQueue queue_;
  std::mutex mutex_;  // with wake_, for the pauses; stop_ is written under it so no wake-up is lost
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  // Used by the monitor's thread only.
  std::vector<Present> present_;
  unsigned int next_sequence_ = 1;  // of the callback form; the queue numbers its own
};

}  // namespace vorlex::events
