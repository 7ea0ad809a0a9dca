// The network transport: a TCP listener on the loopback address, one connection per client.
#pragma once

#include <cstdint>
#include <memory>

#include "core/transport.h"

namespace vorlex::sim {

class TcpTransport;

// Listens on 127.0.0.1:port (0: any free port). Throws std::runtime_error if it cannot.
std::unique_ptr<Transport> MakeTcpTransport(uint16_t port);
// The port a transport made by MakeTcpTransport listens on; 0 for any other transport.
uint16_t TcpPortOf(const Transport& transport);

}  // namespace vorlex::sim
