// What the server needs of a transport: byte streams to clients, and optionally a way to accept more.
// The server's engine (framing, answers, faults, pacing) is the same over every transport.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wait.h"

namespace vorlex::sim {

// One byte stream to one client: a pty master, or an accepted socket.
class Connection {
 public:
  virtual ~Connection() = default;
  // Polled for input; -1 once the connection is closed.
  virtual Descriptor fd() const = 0;
  // Reads what is there: the count, 0 when nothing is there now, -1 when the stream has ended.
  virtual ssize_t Read(uint8_t* buf, size_t cap) = 0;
  // Writes all bytes, waiting a bounded time while the client's buffer is full; false if it failed.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Hangs up on the client: closes this side of the stream, after which fd() is -1.
  virtual void HangUp() = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // The device path a client opens ("" when clients do not open a path).
  virtual const std::string& device_path() const = 0;
  // The connections that exist from the start (a pty's one stream); called once.
  virtual std::vector<std::unique_ptr<Connection>> TakeConnections() { return {}; }
  // A descriptor that becomes readable when a client waits to be accepted (-1: none).
  virtual Descriptor listen_fd() const { return -1; }
  virtual std::unique_ptr<Connection> Accept() { return nullptr; }
};

}  // namespace vorlex::sim
