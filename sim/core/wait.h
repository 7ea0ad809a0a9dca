// The server's waits on its descriptors: a stop signal that any thread may raise, and a wait until
// one of a set is readable. The descriptors are pseudo-terminal and socket descriptors on POSIX
// (a pipe and poll), sockets on Windows (a loopback datagram socket and select).
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex::sim {

// A file descriptor or a socket; -1 is none.
using Descriptor = std::intptr_t;

class StopSignal {
 public:
  StopSignal();  // throws std::runtime_error if the system has none to give
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Raise();
  // Becomes readable once raised, and stays so.
  Descriptor descriptor() const { return read_; }

 private:
  Descriptor read_ = -1, write_ = -1;
};

// Waits until at least one of `fds` is readable or has hung up, or timeout_ms has passed (-1: no
// limit); (*ready)[i] is then whether fds[i] is. false when the wait itself failed.
bool WaitReadable(const std::vector<Descriptor>& fds, int timeout_ms, std::vector<char>* ready);

}  // namespace vorlex::sim
