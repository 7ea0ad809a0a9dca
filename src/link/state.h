// The library's process-wide state: the port table, the frame buffers and the few scalars.
// Reached through State(); nothing else in the library keeps state of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"

namespace vorlex::link {

inline constexpr int kPortCount = 65536;
inline constexpr int kSerialFirst = 1, kSerialLast = 255;
inline constexpr int kNetFirst = 1024, kNetLast = 65535;
inline constexpr size_t kTxFrameSize = 256;
inline constexpr size_t kRxFrameSize = 8000;

inline bool IsSerialPort(int port) { return port >= kSerialFirst && port <= kSerialLast; }
inline bool IsNetPort(int port) { return port >= kNetFirst && port <= kNetLast; }

// One entry per port index. Kept as separate columns, all zero at load, so that the table costs
// no resident memory until an index is used.
struct PortTable {
  // 1 once opened and probed. Written under LibraryLock; read by the keepalive threads.
  std::atomic<int> open[kPortCount];
  // 1 when every frame on the connection goes to the trace log. Guarded by LibraryLock.
  int trace[kPortCount];
  // Serial device + 1 (0 = empty), for indices 1-255. Guarded by LibraryLock.
  platform::Handle serial_plus_one[kSerialLast + 1];
  // Socket + 1 (0 = empty). Written under LibraryLock; read by the keepalive threads.
  std::atomic<platform::Handle> socket_plus_one[kPortCount];
  // Held by the send step or a keepalive while it writes to the socket.
  std::atomic_flag busy[kPortCount];
  // Keepalive ticks since the last send; a lost increment is harmless.
  std::atomic<int> idle[kPortCount];

  platform::Handle Serial(int port) const { return serial_plus_one[port] - 1; }
  void SetSerial(int port, platform::Handle device) { serial_plus_one[port] = device + 1; }
  platform::Handle Socket(int port) const { return socket_plus_one[port].load(std::memory_order_acquire) - 1; }
  void SetSocket(int port, platform::Handle sock) { socket_plus_one[port].store(sock + 1, std::memory_order_release); }
};

// Everything below is guarded by LibraryLock.
struct Frames {
  unsigned char TxFrame[kTxFrameSize];
  // Two bytes behind the largest answer: the CRC test writes its result there.
  unsigned char RxFrame[kRxFrameSize + 2];
  int RxLen;
  uint8_t ScanTime;
  int InventoryInProgress;
  uint8_t BlockPcb;  // ISO14443-4 I-block control byte, 0x0A or 0x0B
  uint8_t CardCid;   // card identifier of the ISO14443-4 senders
  uint8_t SessionKey[16];
};

PortTable& Ports();
Frames& Buffers();

// The one process-wide re-entrant lock. Every exported command holds it from its first step to its return.
std::recursive_mutex& LibraryLock();

using LockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace vorlex::link
