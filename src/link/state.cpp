#include "link/state.h"

#include "desfire/wipe.h"

namespace vorlex::link {
namespace {

// Constant-initialised: no code runs for it at load, and untouched pages stay unmapped.
constinit PortTable g_ports{};

struct ContextTable {
  // Creation and removal only; lookups read the slots without it.
  std::mutex mutex;
  std::atomic<ContextRef> slots[kPortCount];
};

// Never destroyed: the unload step (another file's static destructor, in an order nothing fixes)
// still closes connections through it. DropAllContexts releases the contexts themselves.
union ContextStorage {
  constexpr ContextStorage() : table() {}
  ~ContextStorage() {}
  ContextTable table;
};
constinit ContextStorage g_contexts;

}  // namespace

PortTable& Ports() { return g_ports; }

Context::~Context() {
  desfire::Wipe(SessionKey, sizeof SessionKey);
  desfire::Wipe(TxFrame, sizeof TxFrame);
  desfire::Wipe(RxFrame, sizeof RxFrame);
}

ContextRef FindContext(int port) {
  if (port < 0 || port >= kPortCount) return nullptr;
  return g_contexts.table.slots[port].load(std::memory_order_acquire);
}

ContextRef MakeContext(int port) {
  if (!IsPort(port)) return nullptr;
  std::lock_guard<std::mutex> guard(g_contexts.table.mutex);
  std::atomic<ContextRef>& slot = g_contexts.table.slots[port];
  ContextRef context = slot.load(std::memory_order_acquire);
  if (context == nullptr) {
    context = std::make_shared<Context>();
    slot.store(context, std::memory_order_release);
  }
  return context;
}

void DropContext(int port) {
  if (port < 0 || port >= kPortCount) return;
  std::lock_guard<std::mutex> guard(g_contexts.table.mutex);
  g_contexts.table.slots[port].store(nullptr, std::memory_order_release);
}

void DropAllContexts() {
  for (int port = 0; port < kPortCount; ++port) {
    if (FindContext(port) != nullptr) DropContext(port);
  }
}

PortGuard::PortGuard(int port) : context_(FindContext(port)) {
  if (context_ == nullptr) context_ = std::make_shared<Context>();
  hold_ = std::unique_lock<std::recursive_mutex>(context_->lock);
}

}  // namespace vorlex::link
