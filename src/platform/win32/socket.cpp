// IPv4 stream sockets on Winsock 2. A connect is waited for with select (one that fails while under
// way shows in the exception set, not the write set). A connected socket is blocking with time
// limits, so that an answer is waited for and received in one call: each Winsock call is a round
// trip to Wine's server, and the calls per exchange are what an exchange costs there.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/platform.h"

namespace vorlex::platform {
namespace {

SOCKET AsSocket(Handle sock) { return static_cast<SOCKET>(sock); }

// A connected socket's send waits at most this long for room (the link waits no longer either).
constexpr DWORD kSendLimitMs = 1000;
// Receive time-outs are set in whole steps of this size, so that the usual wait (the first byte's)
// keeps one value from one exchange to the next; a shorter wait is a readiness wait instead.
constexpr int kArmStepMs = 100;

bool SetTimeout(SOCKET s, int option, DWORD ms) {
  return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

timeval Timeout(int ms) {
  if (ms < 0) ms = 0;
  return timeval{ms / 1000, (ms % 1000) * 1000};
}

// Waits for one socket: readable (or closed, or failed) when `read`, else writable (or failed).
Wait WaitFor(Handle handle, bool read, int timeout_ms) {
  const SOCKET s = AsSocket(handle);
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval tv = Timeout(timeout_ms);
  const int r = select(0, read ? &ready : nullptr, read ? nullptr : &ready, &failed, &tv);
  if (r == SOCKET_ERROR) return Wait::kError;
  if (r == 0) return Wait::kTimeout;
  // A failed socket is "ready": the next send or receive reports what happened.
  return Wait::kReady;
}

}  // namespace

// Paired by the callers: one stop for every start, never from the library's unload.
void SocketsStart() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}
void SocketsStop() { WSACleanup(); }

Handle SocketCreate() {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Not inherited by child processes, as on POSIX with close-on-exec.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  const BOOL one = TRUE;
  // Frames are small and answered one by one: do not let Nagle hold them back.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<Handle>(s);
}

bool SocketStartConnect(Handle sock, const char* host, int port, int* error) {
  *error = 0;
  if (host == nullptr) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int r = getaddrinfo(host, nullptr, &hints, &found);
    if (r != 0 || found == nullptr) {
      *error = r != 0 ? r : WSAHOST_NOT_FOUND;
      return false;
    }
    addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  if (connect(AsSocket(sock), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  const int why = WSAGetLastError();
  if (why == WSAEWOULDBLOCK || why == WSAEINPROGRESS) return true;
  *error = why;
  return false;
}

bool SocketPendingError(Handle sock, int* error) {
  int len = sizeof *error;
  return getsockopt(AsSocket(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error), &len) == 0;
}

bool SocketWaitConnected(Handle handle, int timeout_ms, int* error) {
  *error = 0;
  const SOCKET s = AsSocket(handle);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval tv = Timeout(timeout_ms);
  const int r = select(0, nullptr, &writable, &failed, &tv);
  if (r == SOCKET_ERROR) {
    *error = WSAGetLastError();
    return false;
  }
  if (r == 0) {
    *error = WSAETIMEDOUT;
    return false;
  }
  if (!SocketPendingError(handle, error)) {
    *error = WSAGetLastError();
    return false;
  }
  if (*error == 0 && FD_ISSET(s, &failed)) *error = WSAECONNREFUSED;  // failed, reason not kept
  if (*error != 0) return false;
  // Blocking from here on: a send waits for room and a receive for bytes, each within its limit.
  u_long blocking = 0;
  if (ioctlsocket(s, FIONBIO, &blocking) != 0 || !SetTimeout(s, SO_SNDTIMEO, kSendLimitMs)) {
    *error = WSAGetLastError();
    return false;
  }
  return true;
}

void SocketSetBlocking(Handle sock, bool blocking) {
  u_long nonblocking = blocking ? 0 : 1;
  ioctlsocket(AsSocket(sock), FIONBIO, &nonblocking);
}

Wait SocketWaitWritable(Handle sock, int timeout_ms) { return WaitFor(sock, false, timeout_ms); }
Wait SocketWaitReadable(Handle sock, int timeout_ms) { return WaitFor(sock, true, timeout_ms); }

// Winsock raises no signal for a peer that has gone away: a plain send is safe.
long SocketSend(Handle sock, const unsigned char* bytes, size_t n) {
  const int r = send(AsSocket(sock), reinterpret_cast<const char*>(bytes), static_cast<int>(n), 0);
  return r == SOCKET_ERROR ? -1 : static_cast<long>(r);
}

// Winsock has no per-call "don't wait": on a connected (blocking) socket this relies on bytes
// known to wait, after a readable wait or a count of what waits.
long SocketReceive(Handle sock, unsigned char* buf, size_t n) {
  const int r = recv(AsSocket(sock), reinterpret_cast<char*>(buf), static_cast<int>(n), 0);
  if (r == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? kNothingYet : -1;
  return static_cast<long>(r);
}

// One blocking receive under the socket's receive time-out, set again only when the wait asked
// for differs from the one set last. A time-out is rounded down to whole steps (the caller loops
// to its limit); a wait shorter than a step is a select first. Closing the socket from another
// thread cancels the receive.
long SocketReceiveWithin(Handle sock, unsigned char* buf, size_t n, int timeout_ms,
                         SocketReceiveState& state) {
  const SOCKET s = AsSocket(sock);
  const int arm = timeout_ms / kArmStepMs * kArmStepMs;
  if (arm == 0) {
    const Wait w = WaitFor(sock, true, timeout_ms);
    return w == Wait::kReady ? SocketReceive(sock, buf, n) : w == Wait::kTimeout ? kNothingYet : -1;
  }
  if (state.armed_ms != arm) {
    if (!SetTimeout(s, SO_RCVTIMEO, static_cast<DWORD>(arm))) return -1;
    state.armed_ms = arm;
  }
  const int r = recv(s, reinterpret_cast<char*>(buf), static_cast<int>(n), 0);
  if (r != SOCKET_ERROR) return static_cast<long>(r);
  return WSAGetLastError() == WSAETIMEDOUT ? kNothingYet : -1;
}

long SocketBytesWaiting(Handle sock) {
  u_long n = 0;
  return ioctlsocket(AsSocket(sock), FIONREAD, &n) == 0 ? static_cast<long>(n) : -1;
}

bool SocketShutdownSend(Handle sock) { return shutdown(AsSocket(sock), SD_SEND) == 0; }

void SocketClose(Handle sock) { closesocket(AsSocket(sock)); }

}  // namespace vorlex::platform
