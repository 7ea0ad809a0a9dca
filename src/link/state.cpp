#include "link/state.h"

namespace vorlex::link {
namespace {

// Constant-initialised: no code runs for them at load, and untouched pages stay unmapped.
constinit PortTable g_ports{};
constinit Frames g_frames{.TxFrame = {},
                          .RxFrame = {},
                          .RxLen = 0,
                          .ScanTime = 0,
                          .InventoryInProgress = 0,
                          .BlockPcb = 0x0B,
                          .CardCid = 0,
                          .SessionKey = {}};

}  // namespace

PortTable& Ports() { return g_ports; }
Frames& Buffers() { return g_frames; }

std::recursive_mutex& LibraryLock() {
  // Created before the first exported call can arrive (static initialisation of this object
  // happens when the library is loaded) and destroyed after the last.
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace vorlex::link
