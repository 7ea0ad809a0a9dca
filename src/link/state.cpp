#include "link/state.h"

#include <thread>

#include "common/wipe.h"

namespace vorlex::link {
namespace {

// Constant-initialised: no code runs for it at load, and untouched pages stay unmapped.
constinit PortTable g_ports{};

struct ContextTable {
  // Held for a creation or removal only; lookups never take it. A flag rather than a mutex, so
  // that the table needs no code at load on any platform (a mutex is not constant-initialised
  // everywhere).
  std::atomic_flag changing;
  // A slot's pointer is copied in or out only while its flag is held, and the flag is held for
  // nothing longer. (The standard library's std::atomic<std::shared_ptr> here ends a load with a
  // relaxed unlock, so its read of the pointer is ordered before no later store: ThreadSanitizer
  // reports the race, and a weakly ordered processor may act on it.)
  std::atomic_flag held[kPortCount];
  ContextRef slots[kPortCount];
};

// Never destroyed: the unload step (another file's static destructor, in an order nothing fixes)
// still closes connections through it. DropAllContexts releases the contexts themselves.
union ContextStorage {
  constexpr ContextStorage() : table() {}
  ~ContextStorage() {}
  ContextTable table;
};
constinit ContextStorage g_contexts;

// Holds a flag of the table: one slot's for the copy of its pointer, or the table's own.
class SlotHold {
 public:
  explicit SlotHold(int port) : SlotHold(g_contexts.table.held[port]) {}
  explicit SlotHold(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~SlotHold() { flag_.clear(std::memory_order_release); }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

 private:
  std::atomic_flag& flag_;
};

ContextRef LoadSlot(int port) {
  SlotHold hold(port);
  return g_contexts.table.slots[port];
}

// The context that was there goes once the flag is clear again: its destructor wipes it.
void StoreSlot(int port, ContextRef context) {
  {
    SlotHold hold(port);
    g_contexts.table.slots[port].swap(context);
  }
}

}  // namespace

PortTable& Ports() { return g_ports; }

LayerState::~LayerState() = default;

size_t ClaimLayerSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Context::~Context() {
  common::Wipe(TxFrame, sizeof TxFrame);
  common::Wipe(RxFrame, sizeof RxFrame);
}

ContextRef FindContext(int port) {
  if (port < 0 || port >= kPortCount) return nullptr;
  return LoadSlot(port);
}

ContextRef MakeContext(int port) {
  if (!IsPort(port)) return nullptr;
  SlotHold changing(g_contexts.table.changing);
  ContextRef context = LoadSlot(port);
  if (context == nullptr) {
    context = std::make_shared<Context>();
    StoreSlot(port, context);
  }
  return context;
}

void DropContext(int port) {
  if (port < 0 || port >= kPortCount) return;
  SlotHold changing(g_contexts.table.changing);
  StoreSlot(port, nullptr);
}

void DropAllContexts() {
  for (int port = 0; port < kPortCount; ++port) {
    if (FindContext(port) != nullptr) DropContext(port);
  }
}

namespace {

// Locks the context `get` gives for the index. A close (and perhaps a new open) may come while it
// waits: a dropped context must not meet the connection that replaced it, so it looks again until
// the one it holds is still the index's own. Null, with nothing held, when `get` gives none.
ContextRef LockCurrent(int port, ContextRef (*get)(int), std::unique_lock<std::recursive_mutex>& hold) {
  for (;;) {
    ContextRef context = get(port);
    if (context == nullptr) return nullptr;
    hold = std::unique_lock<std::recursive_mutex>(context->lock);
    if (FindContext(port) == context) return context;
    hold.unlock();
  }
}

}  // namespace

PortGuard::PortGuard(int port) {
  context_ = LockCurrent(port, FindContext, hold_);
  if (context_ == nullptr) {
    context_ = std::make_shared<Context>();
    hold_ = std::unique_lock<std::recursive_mutex>(context_->lock);
  }
}

IndexHold::IndexHold(int port, bool make) {
  const ContextRef waited_on = make ? nullptr : FindContext(port);
  if (waited_on != nullptr) waited_on->closing.fetch_add(1);
  context_ = LockCurrent(port, make ? MakeContext : FindContext, hold_);
  if (waited_on != nullptr) waited_on->closing.fetch_sub(1);
}

bool IsContextOf(const Context& context, int port) { return FindContext(port).get() == &context; }

}  // namespace vorlex::link
