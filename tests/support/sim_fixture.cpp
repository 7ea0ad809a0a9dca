#include "support/sim_fixture.h"

#include <stdlib.h>

#include "core/hex.h"
#include "vorlex.h"

namespace vorlex::test {
namespace {

std::string EnvName(int com) { return "VORLEX_COM" + std::to_string(com); }

}  // namespace

SerialReader::SerialReader(int com, std::shared_ptr<sim::Reader> reader, sim::ServerOptions opts)
    : com_(com), server_(sim::Server::OnPty(std::move(reader), opts)) {
  ::setenv(EnvName(com_).c_str(), server_->device_path().c_str(), 1);
}

SerialReader::~SerialReader() {
  CloseSpecComPort(com_);
  ::unsetenv(EnvName(com_).c_str());
  server_.reset();
}

int SerialReader::Open() { return OpenComPort(com_, &adr, &handle); }

std::string Hex(const sim::Bytes& bytes) { return sim::ToHex(bytes); }

sim::Bytes Frame(std::initializer_list<uint8_t> without_crc) {
  sim::Bytes frame(without_crc);
  sim::AppendCrc(frame);
  return frame;
}

}  // namespace vorlex::test
