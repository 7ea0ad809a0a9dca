// Test fixture: an emulated reader the library reaches over TCP on the loopback address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/deck.h"
#include "core/frame.h"
#include "core/reader.h"
#include "core/server.h"
#include "link/state.h"

namespace vorlex::test {

// An emulated reader listening on 127.0.0.1:port (0: a free port the kernel picks); the port index
// the library uses is that port.
class TcpReader {
 public:
  explicit TcpReader(uint16_t port = 0, std::shared_ptr<sim::Reader> reader = sim::DefaultReader(),
                     sim::ServerOptions opts = {});
  ~TcpReader();  // CloseNetPort(port) through the library, stops the server
  TcpReader(const TcpReader&) = delete;
  TcpReader& operator=(const TcpReader&) = delete;

  int Open();  // OpenNetPort(port, "127.0.0.1", &adr, &handle); returns its result
  sim::Server& server() { return *server_; }
  sim::Reader& reader() { return server_->reader(); }
  int port() const { return port_; }
  // The connection's frames and sessions inside the library (while it is open).
  link::Context& Buffers() const { return *link::FindContext(port_); }

  unsigned char adr = 0xFF;  // the address the reader reported at Open()
  int handle = -1;           // the port handle Open() reported

  // The request frames received since the last call, for checking exact bytes.
  std::vector<sim::Bytes> TakeRequests() { return server_->TakeRequests(); }

 private:
  std::unique_ptr<sim::Server> server_;
  int port_;
};

// What the process holds, for checking that nothing is left behind: its open descriptors (handles
// on Windows) and its threads (support/<platform>/system.cpp).
size_t OpenDescriptors();
size_t RunningThreads();
// Polls `done` every 10 ms; false when it still fails after timeout_ms.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms);

}  // namespace vorlex::test
