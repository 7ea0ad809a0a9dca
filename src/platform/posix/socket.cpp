// IPv4 stream sockets on POSIX.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace vorlex::platform {
namespace {

Wait WaitFor(int sock, short events, int timeout_ms) {
  pollfd p{sock, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Wait::kError;
  if (r == 0) return Wait::kTimeout;
  if ((p.revents & events) != 0) return Wait::kReady;
  // A hung-up or failed socket is "ready": the next send or receive reports what happened.
  return (p.revents & (POLLERR | POLLHUP)) != 0 ? Wait::kReady : Wait::kError;
}

}  // namespace

void SocketsStart() {}
void SocketsStop() {}

int SocketCreate() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return kNoSocket;
  const int one = 1;
  // Frames are small and answered one by one: do not let Nagle hold them back.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

bool SocketStartConnect(int sock, const char* ip, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (ip == nullptr || inet_pton(AF_INET, ip, &addr.sin_addr) != 1) return false;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
  return errno == EINPROGRESS || errno == EINTR;
}

bool SocketPendingError(int sock, int* error) {
  socklen_t len = sizeof *error;
  return getsockopt(sock, SOL_SOCKET, SO_ERROR, error, &len) == 0;
}

bool SocketWaitConnected(int sock, int timeout_ms) {
  if (WaitFor(sock, POLLOUT, timeout_ms) != Wait::kReady) return false;
  int error = 0;
  return SocketPendingError(sock, &error) && error == 0;
}

void SocketSetBlocking(int sock, bool blocking) {
  const int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return;
  fcntl(sock, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

Wait SocketWaitWritable(int sock, int timeout_ms) { return WaitFor(sock, POLLOUT, timeout_ms); }
Wait SocketWaitReadable(int sock, int timeout_ms) { return WaitFor(sock, POLLIN, timeout_ms); }

long SocketSend(int sock, const unsigned char* bytes, size_t n) {
  ssize_t r;
  do {
    r = ::send(sock, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

long SocketReceive(int sock, unsigned char* buf, size_t n) {
  ssize_t r;
  do {
    r = ::recv(sock, buf, n, MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
  return static_cast<long>(r);
}

bool SocketShutdownSend(int sock) { return ::shutdown(sock, SHUT_WR) == 0; }

void SocketClose(int sock) { ::close(sock); }

}  // namespace vorlex::platform
