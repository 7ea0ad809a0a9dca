// IPv4 stream sockets on POSIX.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace vorlex::platform {
namespace {

Wait WaitFor(Handle sock, short events, int timeout_ms) {
  pollfd p{static_cast<int>(sock), events, 0};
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

Handle SocketCreate() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return kNoSocket;
  const int one = 1;
  // Frames are small and answered one by one: do not let Nagle hold them back.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

bool SocketStartConnect(Handle sock, const char* host, int port, int* error) {
  *error = 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (host == nullptr) return false;
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The resolver's failure has no errno: reported as no system error, whose text names it.
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  if (::connect(static_cast<int>(sock), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno == EINPROGRESS || errno == EINTR) return true;
  *error = errno;
  return false;
}

bool SocketPendingError(Handle sock, int* error) {
  socklen_t len = sizeof *error;
  return getsockopt(static_cast<int>(sock), SOL_SOCKET, SO_ERROR, error, &len) == 0;
}

bool SocketWaitConnected(Handle sock, int timeout_ms, int* error) {
  *error = 0;
  if (WaitFor(sock, POLLOUT, timeout_ms) != Wait::kReady) {
    *error = ETIMEDOUT;
    return false;
  }
  if (!SocketPendingError(sock, error)) {
    *error = errno;
    return false;
  }
  return *error == 0;
}

void SocketSetBlocking(Handle sock, bool blocking) {
  const int fd = static_cast<int>(sock);
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return;
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

Wait SocketWaitWritable(Handle sock, int timeout_ms) { return WaitFor(sock, POLLOUT, timeout_ms); }
Wait SocketWaitReadable(Handle sock, int timeout_ms) { return WaitFor(sock, POLLIN, timeout_ms); }

long SocketSend(Handle sock, const unsigned char* bytes, size_t n) {
  ssize_t r;
  do {
    r = ::send(static_cast<int>(sock), bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

long SocketReceive(Handle sock, unsigned char* buf, size_t n) {
  ssize_t r;
  do {
    r = ::recv(static_cast<int>(sock), buf, n, MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
  return static_cast<long>(r);
}

// poll takes its time limit with each call: nothing to keep between calls.
long SocketReceiveWithin(Handle sock, unsigned char* buf, size_t n, int timeout_ms, SocketReceiveState&) {
  switch (WaitFor(sock, POLLIN, timeout_ms)) {
    case Wait::kReady:
      return SocketReceive(sock, buf, n);
    case Wait::kTimeout:
      return kNothingYet;
    case Wait::kError:
      break;
  }
  return -1;
}

long SocketBytesWaiting(Handle sock) {
  int n = 0;
  return ::ioctl(static_cast<int>(sock), FIONREAD, &n) == 0 ? n : -1;
}

bool SocketShutdownSend(Handle sock) { return ::shutdown(static_cast<int>(sock), SHUT_WR) == 0; }

void SocketClose(Handle sock) { ::close(static_cast<int>(sock)); }

}  // namespace vorlex::platform
