// Winsock's select waits on sockets only, so the stop signal is a datagram socket on the loopback
// address that sends a byte to itself.
#include "core/wait.h"

#include <winsock2.h>

#include <stdexcept>

#include "core/win32/sockets.h"

namespace vorlex::sim {

StopSignal::StopSignal() {
  StartSockets();
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    throw std::runtime_error("vorlex-sim: cannot create the stop socket");
  }
  read_ = write_ = static_cast<Descriptor>(s);
}

StopSignal::~StopSignal() { closesocket(static_cast<SOCKET>(read_)); }

void StopSignal::Raise() {
  const char stop = 1;
  send(static_cast<SOCKET>(write_), &stop, 1, 0);
}

bool WaitReadable(const std::vector<Descriptor>& fds, int timeout_ms, std::vector<char>* ready) {
  fd_set readable;
  FD_ZERO(&readable);
  for (Descriptor fd : fds) FD_SET(static_cast<SOCKET>(fd), &readable);
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (select(0, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &tv) == SOCKET_ERROR) return false;
  ready->assign(fds.size(), 0);
  for (size_t i = 0; i < fds.size(); ++i) (*ready)[i] = FD_ISSET(static_cast<SOCKET>(fds[i]), &readable) != 0;
  return true;
}

}  // namespace vorlex::sim
