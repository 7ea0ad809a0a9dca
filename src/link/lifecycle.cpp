// Unload of the library: every keepalive thread is stopped and joined and what is still open is
// closed, so that unloading the library while one of its threads runs cannot crash the host; the
// connections' contexts go last, which wipes the session keys they held.
#include "link/port_io.h"
#include "link/state.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {
namespace {

struct Lifetime {
  Lifetime() = default;
  ~Lifetime() {
    // A process that is ending has lost its other threads mid-step (perhaps holding a lock):
    // the system reclaims every handle and socket.
    if (vorlex::platform::UnloadKind() == vorlex::platform::Unload::kProcessExit) return;
    BeforeUnload();  // the card monitors stop before their connections go
    ShutdownNetwork();
    CloseComPort();
    DropAllContexts();
  }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
};

Lifetime g_lifetime;

}  // namespace
}  // namespace vorlex::link
