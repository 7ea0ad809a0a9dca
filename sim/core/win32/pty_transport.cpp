// Windows has no pseudo-terminals: the emulator serves its serial side from a POSIX host (Wine
// maps a COM port to a pseudo-terminal there) and, inside a Windows process, serves TCP only.
#include "core/pty_transport.h"

#include <stdexcept>

#include "core/server.h"

namespace vorlex::sim {

bool PtyTransportAvailable() { return false; }

std::unique_ptr<Transport> MakePtyTransport() {
  throw std::runtime_error("vorlex-sim: no pseudo-terminals on Windows; serve TCP instead");
}

std::unique_ptr<Server> Server::OnPty(std::shared_ptr<Reader> reader, ServerOptions opts) {
  return Start(std::move(reader), MakePtyTransport(), opts);
}

}  // namespace vorlex::sim
