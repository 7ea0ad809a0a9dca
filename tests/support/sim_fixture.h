// Test fixtures: an emulated reader the library reaches as a serial port.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/deck.h"
#include "core/frame.h"
#include "core/reader.h"
#include "core/server.h"
#include "link/state.h"

namespace vorlex::test {

// An emulated reader on a pseudo-terminal, mapped to VORLEX_COM<com> for the library.
class SerialReader {
 public:
  explicit SerialReader(int com = 1, std::shared_ptr<sim::Reader> reader = sim::DefaultReader(),
                        sim::ServerOptions opts = {});
  ~SerialReader();  // CloseSpecComPort(com) through the library, unsetenv, stops the server
  SerialReader(const SerialReader&) = delete;
  SerialReader& operator=(const SerialReader&) = delete;

  int Open();  // OpenComPort(com, &adr, &handle); returns its result
  sim::Server& server() { return *server_; }
  sim::Reader& reader() { return server_->reader(); }
  int port() const { return com_; }
  // The connection's frames and sessions inside the library (while it is open).
  link::Context& Buffers() const { return *link::FindContext(com_); }

  unsigned char adr = 0xFF;  // the address the reader reported at Open()
  int handle = -1;           // the port handle Open() reported

  // The request frames received since the last call, for checking exact bytes.
  std::vector<sim::Bytes> TakeRequests() { return server_->TakeRequests(); }

 private:
  int com_;
  std::unique_ptr<sim::Server> server_;
};

// "05 FF 00 00 85 AB" -- for readable failure messages.
std::string Hex(const sim::Bytes& bytes);
// The frame with its CRC appended.
sim::Bytes Frame(std::initializer_list<uint8_t> without_crc);
// The request frame [length, address, command, state, data..., CRC], its length byte computed.
sim::Bytes RequestFrame(uint8_t adr, uint8_t command, uint8_t state, const sim::Bytes& data);
// The parts one after another.
sim::Bytes Cat(std::initializer_list<sim::Bytes> parts);
// n bytes counting up from `first`.
sim::Bytes Counting(size_t n, uint8_t first = 0);

}  // namespace vorlex::test
