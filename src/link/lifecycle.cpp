// Unload of the library: every keepalive thread is stopped and joined and what is still open is
// closed, so that unloading the library while one of its threads runs cannot crash the host; the
// connections' contexts go last, which wipes the session keys they held.
#include "link/port_io.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {
namespace {

struct Lifetime {
  Lifetime() = default;
  ~Lifetime() {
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
