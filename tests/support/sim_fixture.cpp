#include "support/sim_fixture.h"

#include "core/hex.h"
#include "core/pty_transport.h"
#include "support/system.h"
#include "vorlex.h"

namespace vorlex::test {
namespace {

std::string EnvName(int com) { return "VORLEX_COM" + std::to_string(com); }

}  // namespace

SerialReader::SerialReader(int com, std::shared_ptr<sim::Reader> reader, sim::ServerOptions opts)
    : com_(com),
      over_tcp_(!sim::PtyTransportAvailable()),
      server_(over_tcp_ ? sim::Server::OnTcp(std::move(reader), 0, opts)
                        : sim::Server::OnPty(std::move(reader), opts)) {
  if (over_tcp_)
    com_ = server_->tcp_port();
  else
    SetEnv(EnvName(com_), server_->device_path());
}

SerialReader::~SerialReader() {
  if (over_tcp_) {
    CloseNetPort(com_);
  } else {
    CloseSpecComPort(com_);
    UnsetEnv(EnvName(com_));
  }
  server_.reset();
}

int SerialReader::Open() {
  return over_tcp_ ? OpenNetPort(com_, "127.0.0.1", &adr, &handle) : OpenComPort(com_, &adr, &handle);
}

std::string Hex(const sim::Bytes& bytes) { return sim::ToHex(bytes); }

sim::Bytes Frame(std::initializer_list<uint8_t> without_crc) {
  sim::Bytes frame(without_crc);
  sim::AppendCrc(frame);
  return frame;
}

sim::Bytes RequestFrame(uint8_t adr, uint8_t command, uint8_t state, const sim::Bytes& data) {
  return sim::EncodeRequest(adr, command, state, data);
}

sim::Bytes Cat(std::initializer_list<sim::Bytes> parts) {
  sim::Bytes out;
  for (const sim::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

sim::Bytes Counting(size_t n, uint8_t first) {
  sim::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

}  // namespace vorlex::test
