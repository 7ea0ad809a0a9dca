// The library's state: the port table (what the keepalive may see of a connection) and one context per
// connection (its frames, time limits and card sessions, behind its own lock).
//
// Locks, in the order they may be taken (a thread holding one may take only those below it):
//   1. a context's `lock` — held by a command from its first step to its return, and by the open and
//      close functions of that index; re-entrant, since commands call commands;
//   2. the keepalive thread's mutex (keepalive.cpp) — taken by OpenNet to make sure the thread runs;
//   3. the context table's flag (state.cpp) — taken only to create or drop a context, never held
//      across an exchange or a wait;
//   4. the trace log's mutex (trace.cpp) — held while one line is appended;
//   5. a context slot's flag (state.cpp) — held only while one pointer is copied in or out.
// Busy flags are not locks one waits on while holding another: a send step holds its index's flag
// for one write, the keepalive for one keepalive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace vorlex::link {

inline constexpr int kPortCount = 65536;
inline constexpr int kSerialFirst = 1, kSerialLast = 255;
inline constexpr int kNetFirst = 1024, kNetLast = 65535;
inline constexpr size_t kTxFrameSize = 256;
inline constexpr size_t kRxFrameSize = 8000;

inline bool IsSerialPort(int port) { return port >= kSerialFirst && port <= kSerialLast; }
inline bool IsNetPort(int port) { return port >= kNetFirst && port <= kNetLast; }
inline bool IsPort(int port) { return IsSerialPort(port) || IsNetPort(port); }

// One entry per port index. Kept as separate columns, all zero at load, so that the table costs
// no resident memory until an index is used.
struct PortTable {
  // 1 once opened and probed. Written under the index's context lock; read by the keepalive.
  std::atomic<int> open[kPortCount];
  // 1 when every frame on the connection goes to the trace log. Written at open, under the index's
  // context lock; read by the send and receive steps.
  std::atomic<int> trace[kPortCount];
  // Serial device + 1 (0 = empty), for indices 1-255. Written under the index's context lock.
  std::atomic<platform::Handle> serial_plus_one[kSerialLast + 1];
  // Socket + 1 (0 = empty). Written under the index's context lock; read by the keepalive.
  std::atomic<platform::Handle> socket_plus_one[kPortCount];
  // Held by the send step or a keepalive while it writes to the socket.
  std::atomic_flag busy[kPortCount];
  // Keepalive ticks since the last send; a lost increment is harmless.
  std::atomic<int> idle[kPortCount];

  platform::Handle Serial(int port) const {
    return serial_plus_one[port].load(std::memory_order_acquire) - 1;
  }
  void SetSerial(int port, platform::Handle device) {
    serial_plus_one[port].store(device + 1, std::memory_order_release);
  }
  platform::Handle Socket(int port) const {
    return socket_plus_one[port].load(std::memory_order_acquire) - 1;
  }
  void SetSocket(int port, platform::Handle sock) {
    socket_plus_one[port].store(sock + 1, std::memory_order_release);
  }
};

PortTable& Ports();

// What one connection owns. Everything but `lock` is guarded by `lock`.
struct Context {
  Context() = default;
  // Wipes the last frames, which may carry keys and card data (the card session wipes its own).
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  std::recursive_mutex lock;
  std::atomic<int> closing{0};  // closes waiting for `lock`: a command holding it stops exchanging
  unsigned char TxFrame[kTxFrameSize] = {};
  // Two bytes behind the largest answer: the CRC test writes its result there.
  unsigned char RxFrame[kRxFrameSize + 2] = {};
  int RxLen = 0;
  uint8_t ScanTime = 0;
  int InventoryInProgress = 0;
  uint8_t BlockPcb = 0x0B;  // ISO14443-4 I-block control byte, 0x0A or 0x0B
  uint8_t CardCid = 0;      // card identifier of the ISO14443-4 senders
  // The card session of the layers above (DESFire: its keys, chained vector, selected
  // application), made by them on first use and wiped when it goes with the connection.
  std::shared_ptr<void> card_session;
  // What a card monitor needs to find the reader again: the address the open's probe found, the
  // host a network connection was made to, and the protocol mode the last mode change set (0 when
  // it is not known: a fresh connection, or a mode change without a clear answer).
  uint8_t ReaderAddress = 0xFF;
  std::string RemoteHost;
  int ReaderMode = 0;
};

using ContextRef = std::shared_ptr<Context>;

// The context of an index that has one (made by an open), else null. Waits for no lock held
// across more than the copy of a pointer.
ContextRef FindContext(int port);
// The context of a valid index, made when it has none yet.
ContextRef MakeContext(int port);
// Forgets the index's context; whoever still holds it keeps it until they let go.
void DropContext(int port);
// Drops every context (at unload).
void DropAllContexts();
// Whether `context` is the one the index has now.
bool IsContextOf(const Context& context, int port);

// What the layer above (the card monitors) is told before a connection goes: `before_close(port)`
// runs at the start of every close of an index, before any lock is taken, and `before_unload()`
// at the start of the unload, before anything is closed. Null: nothing is told.
struct UpperHooks {
  void (*before_close)(int port) = nullptr;
  void (*before_unload)() = nullptr;
};
void SetUpperHooks(UpperHooks hooks);
void BeforeClose(int port);
void BeforeUnload();

// A command's hold on its connection: the index's context (or, for an index that has none, a
// fresh one seen by no one else, so that the command fails as it always has), locked until the
// guard goes. A context dropped while the guard waited for its lock is never the one held.
class PortGuard {
 public:
  explicit PortGuard(int port);
  Context& operator*() const { return *context_; }
  Context* operator->() const { return context_.get(); }

 private:
  ContextRef context_;
  std::unique_lock<std::recursive_mutex> hold_;
};

// An open's or a close's hold on its index: the index's context, locked; for an open (`make`) made
// when the index has none, for a close none (get() null) when it has none. As with PortGuard, a
// close or reopen while it waited is looked for again, so the lock held is the index's own. The
// context outlives the lock, even when the close drops it from the table. A close is counted in
// `closing` while it waits, so that a command of many exchanges ends after the one under way.
class IndexHold {
 public:
  IndexHold(int port, bool make);
  Context* get() const { return context_.get(); }

 private:
  ContextRef context_;
  std::unique_lock<std::recursive_mutex> hold_;
};

}  // namespace vorlex::link
