#include "support/tcp_fixture.h"

#include <chrono>
#include <thread>

#include "vorlex.h"

namespace vorlex::test {

TcpReader::TcpReader(uint16_t port, std::shared_ptr<sim::Reader> reader, sim::ServerOptions opts)
    : server_(sim::Server::OnTcp(std::move(reader), port, opts)), port_(server_->tcp_port()) {}

TcpReader::~TcpReader() {
  CloseNetPort(port_);
  server_.reset();
}

int TcpReader::Open() { return OpenNetPort(port_, "127.0.0.1", &adr, &handle); }

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vorlex::test
