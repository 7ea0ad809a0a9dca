#include "events/monitor.h"

#include <algorithm>
#include <chrono>

#include "events/round.h"
#include "link/state.h"
#include "platform/platform.h"

namespace vorlex::events {
namespace {

thread_local const Monitor* t_running = nullptr;
thread_local bool t_closing_own = false;

constexpr int kFirstBackoffMs = 1000, kLastBackoffMs = 30000;

}  // namespace

bool Monitor::OnOwnThread() const { return t_running == this; }
bool Monitor::ClosingOwnConnection() { return t_closing_own; }

void Monitor::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  queue_.Close();
}

bool Monitor::Pause(int ms) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping(); });
}

void Monitor::Run() {
  t_running = this;
  std::vector<VorlexCardEvent> events;
  while (!stopping()) {
    events.clear();
    const int r = Round();
    if (r == kAbandoned) break;
    if (DeadLink(r)) {
      // A connection the program closed (racing the start of its monitor) ends the monitor too:
      // only a lost one is opened again.
      if (link::Ports().open[settings_.port].load() == 0) break;
      Lose(r, events);
      Deliver(events);
      events.clear();
      if (!Reconnect(events)) break;
      continue;
    }
    if (Pause(settings_.interval_ms)) break;
  }
  queue_.Close();
  t_running = nullptr;
}

int Monitor::Round() {
  std::vector<VorlexCardEvent> events;
  int failure = RESULT_OK;  // a family that could not be polled counts no misses: nothing to tell
  return PollRound(
      settings_.port, settings_.families, [&] { return stopping(); },
      [&](const std::vector<SeenCard>& seen, int polled) {
        // What a walk saw is told before the next walk, so that a card waits for no other family.
        events.clear();
        Compare(seen, polled, events);
        Deliver(events);
      },
      &failure);
}

void Monitor::Compare(const std::vector<SeenCard>& seen, int polled, std::vector<VorlexCardEvent>& events) {
  for (const SeenCard& card : seen) {
    auto it =
        std::find_if(present_.begin(), present_.end(), [&](const Present& p) { return p.key == card.key; });
    if (it != present_.end()) {
      it->missed = 0;
      continue;
    }
    events.push_back(card.event);
    present_.push_back({card.key, card.event, 0});
  }
  const uint32_t now = platform::TickMs();
  for (auto it = present_.begin(); it != present_.end();) {
    const bool absent =
        std::none_of(seen.begin(), seen.end(), [&](const SeenCard& c) { return c.key == it->key; });
    if (absent && (polled & it->event.Family) != 0 && ++it->missed >= settings_.misses_to_leave) {
      VorlexCardEvent left = it->event;
      left.Kind = VORLEX_EVENT_LEFT;
      left.Time = now;
      events.push_back(left);
      it = present_.erase(it);
    } else {
      ++it;
    }
  }
}

void Monitor::Lose(int result, std::vector<VorlexCardEvent>& events) {
  VorlexCardEvent lost{};
  lost.Kind = VORLEX_EVENT_READER_LOST;
  lost.Port = settings_.port;
  lost.Time = platform::TickMs();
  lost.Result = result;
  events.push_back(lost);
  // Nothing is seen through a lost reader: what was in the field has left, and arrives again
  // when it is seen after the reader is back.
  for (const Present& p : present_) {
    VorlexCardEvent left = p.event;
    left.Kind = VORLEX_EVENT_LEFT;
    left.Time = lost.Time;
    events.push_back(left);
  }
  present_.clear();
}

bool Monitor::Reconnect(std::vector<VorlexCardEvent>& events) {
  t_closing_own = true;
  if (link::IsNetPort(settings_.port))
    CloseNetPort(settings_.port);
  else
    CloseSpecComPort(settings_.port);
  t_closing_own = false;
  for (int backoff = kFirstBackoffMs;; backoff = std::min(2 * backoff, kLastBackoffMs)) {
    if (Pause(backoff)) return false;
    if (Reopen()) break;
  }
  if (stopping()) return false;
  VorlexCardEvent back{};
  back.Kind = VORLEX_EVENT_READER_BACK;
  back.Port = settings_.port;
  back.Time = platform::TickMs();
  events.push_back(back);
  Deliver(events);
  return true;
}

bool Monitor::Reopen() {
  unsigned char adr = 0xFF;
  int handle = -1;
  const int r = link::IsNetPort(settings_.port)
                    ? OpenNetPort(settings_.port, settings_.host.c_str(), &adr, &handle)
                    : OpenComPort(settings_.port, &adr, &handle);
  // In use: the program opened it again itself meanwhile.
  return r == RESULT_OK || r == RESULT_PORT_IN_USE;
}

void Monitor::Deliver(std::vector<VorlexCardEvent>& events) {
  for (VorlexCardEvent& e : events) {
    if (stopping()) return;
    if (settings_.callback == nullptr) {
      queue_.Push(e);
    } else {
      e.Sequence = next_sequence_++;
      settings_.callback(&e, settings_.context);
    }
  }
}

}  // namespace vorlex::events
