// The keepalive: once a second a thread visits every open network index and sends 00 00 on a
// connection that has seen no send for 16 of its visits. A successful OpenNet starts the thread
// when none runs; it ends after a pass that finds no open network index (and no new connection was
// made meanwhile). It is kept here, never detached, so that unloading the library can stop and
// join it before its code goes away.
//
// One thread serves every connection: a thread per connection would multiply the keepalive rate by
// the number of connections made while others stayed open, and their number would grow without
// bound in a program that keeps one connection and reconnects another.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "link/network.h"
#include "link/state.h"
#include "platform/platform.h"

namespace vorlex::link {
namespace {

namespace os = vorlex::platform;

constexpr int kPassIntervalMs = 1000;
constexpr int kIdleThreshold = 16;  // a keepalive goes out on the 17th visit without a send
constexpr int kWritableWaitMs = 1000;
constexpr unsigned char kKeepalive[2] = {0x00, 0x00};

class Keepalive {
 public:
  // A connection was made: make sure the thread runs and takes at least one more pass.
  bool Start() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopping_.load()) return false;
    if (running_) {
      renewed_ = true;
      return true;
    }
    if (thread_.joinable()) thread_.join();  // the last one has decided to end: it is on its way out
    // The thread keeps the library loaded until its last step (where the platform needs that).
    if (!os::HoldLibrary()) return false;
    try {
      thread_ = std::thread([this] {
        KeepaliveThread();
        os::EndThreadReleasingLibrary();
      });
    } catch (const std::system_error&) {
      os::ReleaseLibrary();
      return false;  // no thread to be had
    }
    running_ = true;
    renewed_ = false;
    return true;
  }

  void StopAll() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_.store(true);
      thread.swap(thread_);
    }
    wake_.notify_all();
    // Under the system's loader lock no thread may be waited for; a thread that still runs there
    // holds the library, so it is the one unloading it, on its way out.
    if (thread.joinable()) {
      if (os::UnloadKind() == os::Unload::kMayWait)
        thread.join();
      else
        thread.detach();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = false;
    stopping_.store(false);
  }

 private:
  // Sleeps one pass interval; true when the library is stopping the thread.
  bool Sleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    renewed_ = false;
    return wake_.wait_for(lock, std::chrono::milliseconds(kPassIntervalMs),
                          [this] { return stopping_.load(); });
  }

  // After a pass that found nothing open: end, unless a connection was made since the pass began
  // (its probe may not have marked it open yet).
  bool EndNow() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (renewed_) return false;
    running_ = false;
    return true;
  }

  void KeepaliveThread() {
    PortTable& t = Ports();
    for (;;) {
      if (Sleep()) return;
      bool any = false, abandoned = false;
      // 1024-65534 in ascending order; 65535 is never visited.
      for (int i = kNetFirst; i < kNetLast; ++i) {
        if (t.open[i].load(std::memory_order_acquire) == 0) continue;
        any = true;
        t.idle[i].fetch_add(1, std::memory_order_relaxed);
        // Never wait for the send step (it holds the flag only while it sends): we try next pass.
        if (t.busy[i].test_and_set(std::memory_order_acquire)) {
          abandoned = true;
          break;
        }
        if (t.idle[i].load(std::memory_order_relaxed) > kIdleThreshold) {
          // Re-read under the flag: a close may have come between the open test and taking it.
          const vorlex::platform::Handle sock = t.Socket(i);
          if (sock != os::kNoSocket && t.open[i].load(std::memory_order_acquire) != 0 &&
              os::SocketWaitWritable(sock, kWritableWaitMs) == os::Wait::kReady) {
            os::SocketSend(sock, kKeepalive, sizeof kKeepalive);
          }
          t.idle[i].store(0, std::memory_order_relaxed);
        }
        t.busy[i].clear(std::memory_order_release);
        if (stopping_.load(std::memory_order_relaxed)) return;
      }
      if (!abandoned && !any && EndNow()) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};  // written under mutex_ so that no wake-up is lost
  bool running_ = false;               // a thread runs and has not decided to end; guarded by mutex_
  bool renewed_ = false;  // a connection was made since the current pass began; guarded by mutex_
  std::thread thread_;    // guarded by mutex_
};

// Never destroyed: ShutdownNetwork runs from another file's static destructor, in an order
// relative to this file that nothing fixes, so this must outlive every static.
Keepalive& Keepalives() {
  alignas(Keepalive) static unsigned char storage[sizeof(Keepalive)];
  static Keepalive* keepalive = new (storage) Keepalive;
  return *keepalive;
}

// The unload path stops the thread too; this also covers a program that links the library
// statically and exits with connections open. Stopping twice is harmless.
struct JoinAtExit {
  JoinAtExit() { Keepalives(); }
  ~JoinAtExit() {
    if (os::UnloadKind() != os::Unload::kProcessExit) Keepalives().StopAll();
  }
  JoinAtExit(const JoinAtExit&) = delete;
  JoinAtExit& operator=(const JoinAtExit&) = delete;
};
JoinAtExit g_join_at_exit;

}  // namespace

bool StartKeepaliveThread() { return Keepalives().Start(); }
void StopKeepaliveThreads() { Keepalives().StopAll(); }

}  // namespace vorlex::link
