// The layer above hears of closes and of the unload through these, so that no link code names it.
#include <atomic>

#include "link/state.h"

namespace vorlex::link {
namespace {

constinit std::atomic<void (*)(int)> g_before_close{nullptr};
constinit std::atomic<void (*)()> g_before_unload{nullptr};

}  // namespace

void SetUpperHooks(UpperHooks hooks) {
  g_before_close.store(hooks.before_close);
  g_before_unload.store(hooks.before_unload);
}

void BeforeClose(int port) {
  if (auto hook = g_before_close.load()) hook(port);
}

void BeforeUnload() {
  if (auto hook = g_before_unload.load()) hook();
}

}  // namespace vorlex::link
