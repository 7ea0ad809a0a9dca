// The serial transport: a pseudo-terminal pair whose slave side a client opens as its serial device.
#pragma once

#include <memory>

#include "core/transport.h"

namespace vorlex::sim {

// Whether this platform has pseudo-terminals to serve (Windows has none: it serves TCP only).
bool PtyTransportAvailable();
// Throws std::runtime_error if no pseudo-terminal can be had.
std::unique_ptr<Transport> MakePtyTransport();

}  // namespace vorlex::sim
