// Test fixtures: an emulated reader the library reaches as a serial port.
#pragma once

#include <gtest/gtest.h>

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

// An emulated reader on a pseudo-terminal, mapped to VORLEX_COM<com> for the library. Where the
// emulator has no pseudo-terminals (Windows) it serves TCP on the loopback address instead, and
// the reader is reached under that TCP port's index: over_tcp() says so, and port() is the index.
class SerialReader {
 public:
  explicit SerialReader(int com = 1, std::shared_ptr<sim::Reader> reader = sim::DefaultReader(),
                        sim::ServerOptions opts = {});
  ~SerialReader();  // CloseSpecComPort(com) (CloseNetPort over TCP), unsets VORLEX_COM<com>, stops the server
  SerialReader(const SerialReader&) = delete;
  SerialReader& operator=(const SerialReader&) = delete;

  int Open();  // OpenComPort(com, &adr, &handle) (OpenNetPort over TCP); returns its result
  sim::Server& server() { return *server_; }
  sim::Reader& reader() { return server_->reader(); }
  int port() const { return com_; }
  // The connection's frames and sessions inside the library (while it is open).
  link::Context& Buffers() const { return *link::FindContext(com_); }
  bool over_tcp() const { return over_tcp_; }

  unsigned char adr = 0xFF;  // the address the reader reported at Open()
  int handle = -1;           // the port handle Open() reported

  // The request frames received since the last call, for checking exact bytes.
  std::vector<sim::Bytes> TakeRequests() { return server_->TakeRequests(); }

 private:
  int com_;
  bool over_tcp_;
  std::unique_ptr<sim::Server> server_;
};

// What only a serial line shows (its completion rule, its device names): skipped where the
// fixture serves TCP, and checked there against COM ports mapped to the native emulator instead.
#define VORLEX_SERIAL_LINE_ONLY(reader)                                                         \
  do {                                                                                          \
    if ((reader).over_tcp()) GTEST_SKIP() << "a serial line's behaviour: checked on COM ports"; \
  } while (0)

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
