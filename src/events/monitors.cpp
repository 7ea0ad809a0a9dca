// The card monitors of the process, one per monitored connection, and the exports that start,
// stop and read them. A close of a connection stops its monitor first; the unload stops them all.
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "events/monitor.h"
#include "link/state.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::events {
namespace {

namespace os = vorlex::platform;

struct Entry {
  std::shared_ptr<Monitor> monitor;
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

void CloseHook(int port);
void UnloadHook();

class Registry {
 public:
  int Start(MonitorSettings settings) {
    JoinEnded();
    link::SetUpperHooks({CloseHook, UnloadHook});
    const int port = settings.port;
    Entry entry;
    entry.monitor = std::make_shared<Monitor>(std::move(settings));
    std::lock_guard lock(mutex_);
    if (unloading_) return RESULT_COMM_ERROR;
    if (running_.count(port) != 0) return RESULT_MONITOR_RUNNING;
    // The thread keeps the library loaded until its last step (where the platform needs that).
    if (!os::HoldLibrary()) return RESULT_COMM_ERROR;
    try {
      // The thread waits for mutex_ before it can retire its entry, so the entry is in place first.
      entry.thread = std::thread([this, monitor = entry.monitor, ended = entry.ended]() mutable {
        monitor->Run();
        Retire(monitor.get());
        monitor.reset();
        ended->store(true);
        ended.reset();
        os::EndThreadReleasingLibrary();
      });
    } catch (const std::system_error&) {
      os::ReleaseLibrary();
      return RESULT_COMM_ERROR;
    }
    running_.emplace(port, std::move(entry));
    return RESULT_OK;
  }

  int Stop(int port) {
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      const auto it = running_.find(port);
      if (it == running_.end()) return RESULT_NO_MONITOR;
      entry = std::move(it->second);
      running_.erase(it);
      entry.monitor->RequestStop();
      // From its own callback: it ends when the callback returns, and is joined later.
      if (entry.monitor->OnOwnThread()) {
        retired_.push_back(std::move(entry));
        return RESULT_OK;
      }
    }
    Finish(entry);
    JoinEnded();
    return RESULT_OK;
  }

  std::shared_ptr<Monitor> Find(int port) {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(port);
    return it == running_.end() ? nullptr : it->second.monitor;
  }

  // A monitor that ended by itself (its connection closed under it) leaves the table.
  void Retire(const Monitor* monitor) {
    std::lock_guard lock(mutex_);
    for (auto it = running_.begin(); it != running_.end(); ++it) {
      if (it->second.monitor.get() != monitor) continue;
      retired_.push_back(std::move(it->second));
      running_.erase(it);
      return;
    }
  }

  void StopAll() {
    std::vector<Entry> all;
    {
      std::lock_guard lock(mutex_);
      unloading_ = true;
      for (auto& [port, entry] : running_) all.push_back(std::move(entry));
      running_.clear();
      for (Entry& entry : retired_) all.push_back(std::move(entry));
      retired_.clear();
    }
    for (Entry& entry : all) entry.monitor->RequestStop();
    for (Entry& entry : all) Finish(entry);
  }

 private:
  // Joins a stopped monitor's thread. Under the system's loader lock no thread may be waited for;
  // a thread still running there holds the library, so it is the one unloading it, on its way out.
  static void Finish(Entry& entry) {
    if (!entry.thread.joinable()) return;
    if (entry.monitor->OnOwnThread() || os::UnloadKind() != os::Unload::kMayWait)
      entry.thread.detach();
    else
      entry.thread.join();
  }

  // Joins the threads of monitors stopped from their own callback once they have ended.
  void JoinEnded() {
    std::vector<Entry> ended;
    {
      std::lock_guard lock(mutex_);
      for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->ended->load() && !it->monitor->OnOwnThread()) {
          ended.push_back(std::move(*it));
          it = retired_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (Entry& entry : ended) Finish(entry);
  }

  std::mutex mutex_;  // guards everything below; never held while a thread is joined
  std::map<int, Entry> running_;
  std::vector<Entry> retired_;  // stopped or ended by themselves, not joined yet
  bool unloading_ = false;
};

// Never destroyed: the unload reaches it from another file's static destructor, in an order
// relative to this file that nothing fixes.
Registry& Monitors() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* registry = new (storage) Registry;
  return *registry;
}

// No exception leaves a hook: they run inside the close functions and the unload.
// The unload's hook stops the monitors where the library is a shared one; this covers a program
// that links it statically (whose unload step may not be linked in) and exits with monitors
// running or stopped from their own callbacks. Stopping twice is harmless.
struct StopAtExit {
  StopAtExit() { Monitors(); }
  ~StopAtExit() {
    if (os::UnloadKind() != os::Unload::kProcessExit) UnloadHook();
  }
  StopAtExit(const StopAtExit&) = delete;
  StopAtExit& operator=(const StopAtExit&) = delete;
};
StopAtExit g_stop_at_exit;

void CloseHook(int port) {
  // A monitor closing its own lost connection to open it again goes on.
  if (Monitor::ClosingOwnConnection()) return;
  try {
    Monitors().Stop(port);
  } catch (const std::exception&) {
    // Out of memory or threads: the close goes on; the monitor, if any, ends with its connection.
  }
}

void UnloadHook() {
  try {
    Monitors().StopAll();
  } catch (const std::exception&) {
  }
}

}  // namespace
}  // namespace vorlex::events

using vorlex::events::Monitors;

int StartCardMonitor(int port, int Families, int IntervalMs, int MissesToLeave, VorlexEventCallback Callback,
                     void* Context) {
  if (Families == 0 || (Families & ~VORLEX_WATCH_ALL) != 0 || IntervalMs < 0 || MissesToLeave < 1)
    return RESULT_BAD_PARAM;
  if (!vorlex::link::IsPort(port) || vorlex::link::Ports().open[port].load() == 0) return RESULT_NO_PORT;
  try {
    vorlex::events::MonitorSettings settings{port,     Families, IntervalMs, MissesToLeave,
                                             Callback, Context,  {}};
    {
      // Waits for a command in flight; a connection closed meanwhile is no longer the index's.
      const vorlex::link::PortGuard guard(port);
      if (!vorlex::link::IsContextOf(*guard, port) || vorlex::link::Ports().open[port].load() == 0)
        return RESULT_NO_PORT;
      settings.host = guard->RemoteHost;
    }
    return Monitors().Start(std::move(settings));
  } catch (const std::exception&) {
    return RESULT_COMM_ERROR;  // out of memory
  }
}

int StopCardMonitor(int port) {
  try {
    return Monitors().Stop(port);
  } catch (const std::exception&) {
    return RESULT_COMM_ERROR;
  }
}

int WaitCardEvent(int port, VorlexCardEvent* Event, int TimeoutMs) {
  if (Event == nullptr || TimeoutMs < 0) return RESULT_BAD_PARAM;
  try {
    const auto monitor = Monitors().Find(port);
    if (monitor == nullptr || !monitor->queued()) return RESULT_NO_MONITOR;
    switch (monitor->queue().Take(Event, TimeoutMs)) {
      case vorlex::events::EventQueue::Taken::kEvent:
        return RESULT_OK;
      case vorlex::events::EventQueue::Taken::kTimeout:
        return RESULT_NO_EVENT;
      case vorlex::events::EventQueue::Taken::kClosed:
        break;
    }
    return RESULT_NO_MONITOR;
  } catch (const std::exception&) {
    return RESULT_COMM_ERROR;  // the system failed the wait
  }
}
