// The reader connection a command runs on: serial COMn or a networked reader, opened with the probe.
#pragma once

#include <string>
#include <utility>

#include "args.h"

namespace cli {

struct Target {
  bool tcp = false;
  int com = 1;               // serial: the port index 1-255
  std::string ip;            // network: dotted IPv4
  int tcp_port = 0;          // network: 1024-65535, also the port index
  std::string device;        // --device: the serial device's path, opened under index com; "" none
  int adr = -1;              // --adr: the address to use instead of the one the probe found; -1 none
  std::string trace;         // --trace: the file the run's trace lines go to; "" none
  std::string Name() const;  // "COM1 (/dev/pts/3)", "/dev/ttyUSB0" or "192.168.0.7:6000"
};

// Reads --com, --device, --tcp, --adr and --trace. Returns "" or what is wrong with them.
std::string ParseTarget(const Args& args, Target& out);

// The connection of one run. A command opens it once its own arguments have passed, so that a
// usage error never touches the reader; it is closed when it goes out of scope.
class Connection {
 public:
  explicit Connection(Target target = {}) : target_(std::move(target)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens the target and probes the reader (the address that answers is used from then on, unless
  // --adr names another). Returns kExitOk, or prints the failure and returns the connection exit code (3).
  int Connect();

  unsigned char* adr() { return &adr_; }
  int port() const { return port_; }
  const Target& target() const { return target_; }

 private:
  Target target_;
  int port_ = -1;  // -1: nothing open
  unsigned char adr_ = 0xFF;
};

}  // namespace cli
