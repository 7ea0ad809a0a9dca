// TCP connections to networked readers: connect, probe, close, and the network side of the send and
// receive steps. Frames travel unchanged; TCP adds no framing of its own.
//
// Who may touch a socket: the entry of an index is written under its context's lock (OpenNet inside
// OpenNetPort, CloseNetPort). Writers on a socket (the send step, a keepalive) hold the index's busy
// flag; closing takes that flag too, so a keepalive never sends on a descriptor that has been
// closed and perhaps handed out again for something else.
#include "link/network.h"

#include <algorithm>
#include <cstring>

#include "common/wipe.h"
#include "link/connection.h"
#include "link/port_io.h"
#include "link/state.h"
#include "link/system_error.h"
#include "link/trace.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {
namespace {

namespace os = vorlex::platform;

constexpr size_t kStagingSize = 1024;  // the send step copies the frame here before sending
constexpr int kConnectWaitMs = 1000;
constexpr int kReadyWaitMs = 1000;
constexpr int kSendAttempts = 3;
constexpr int kDrainMs = 1000;  // how long a close waits for a peer that neither sends nor closes
constexpr int kBusyWaitMs = 3000;
// A keepalive holds the socket for one write of two bytes, waiting at most 1 s for room.
constexpr int kSendBusyWaitMs = 1500;

// Ends the connection of an index: shut down our sending side, read and discard what the peer
// still sends for at most drain_ms (until it closes), then close. Always closes.
void ReleaseSocket(int port, int drain_ms) {
  PortTable& t = Ports();
  const vorlex::platform::Handle sock = t.Socket(port);
  if (sock == os::kNoSocket) return;
  // A socket that cannot be shut down (never connected) has nothing to drain.
  if (os::SocketShutdownSend(sock) && drain_ms > 0) {
    unsigned char scrap[512];
    const uint32_t start = os::TickMs();
    for (;;) {
      const uint32_t elapsed = os::TickMs() - start;
      if (elapsed >= static_cast<uint32_t>(drain_ms)) break;
      if (os::SocketWaitReadable(sock, drain_ms - static_cast<int>(elapsed)) != os::Wait::kReady) break;
      const long n = os::SocketReceive(sock, scrap, sizeof scrap);
      if (n == 0 || n == -1) break;  // the peer closed, or the connection failed
    }
  }
  t.SetSocket(port, os::kNoSocket);
  os::SocketClose(sock);
}

// Closes a connection made by OpenNet: waits for whoever writes on it, releases it, and leaves the
// busy flag clear.
void CloseConnection(int port) {
  PortTable& t = Ports();
  // Should a holder somehow keep the flag past the wait, the close still goes ahead: a connection
  // that cannot be closed would be worse.
  TakeBusy(port, kBusyWaitMs);
  if (const vorlex::platform::Handle sock = t.Socket(port); sock != os::kNoSocket)
    os::SocketSetBlocking(sock, true);
  ReleaseSocket(port, kDrainMs);
  os::SocketsStop();
  t.busy[port].clear(std::memory_order_release);
}

bool FrameComplete(const unsigned char* bytes, int n) { return n > 0 && bytes[0] + 1 == n; }

}  // namespace

bool TakeBusy(int port, int wait_ms) {
  std::atomic_flag& busy = Ports().busy[port];
  const uint32_t start = platform::TickMs();
  while (busy.test_and_set(std::memory_order_acquire)) {
    if (platform::TickMs() - start > static_cast<uint32_t>(wait_ms)) return false;
    platform::SleepMs(1);
  }
  return true;
}

namespace {

// Bytes that wait before a request is sent belong to no answer of it (a late answer to a command
// that gave up, a reader's unasked chatter): read and dropped, so that they are never taken for
// the answer to come.
void DiscardWaiting(vorlex::platform::Handle sock, int port) {
  // Asking first spares a receive that finds nothing, the usual case. Only what waits now is
  // dropped, so a peer that never stops sending cannot hold the request back.
  long waiting = os::SocketBytesWaiting(sock);
  unsigned char scrap[512];
  while (waiting > 0) {
    const long n = os::SocketReceive(sock, scrap, std::min(static_cast<size_t>(waiting), sizeof scrap));
    if (n <= 0) return;  // nothing (more) waiting, or the connection is gone: the send will tell
    TraceIfOn(port, "D;", scrap, static_cast<int>(n));
    waiting -= n;
  }
}

}  // namespace

int NetSend(const unsigned char* buf, unsigned int count, int port, const SecretMask& secret) {
  if (count > kStagingSize) return RESULT_BAD_PARAM;
  PortTable& t = Ports();
  // A keepalive holds the flag only briefly: wait for it rather than fail the command.
  if (!TakeBusy(port, kSendBusyWaitMs))
    return Failed(port, RESULT_COMM_ERROR, 0, "the connection stayed busy with a keepalive");
  t.idle[port].store(0, std::memory_order_relaxed);
  unsigned char staging[kStagingSize];
  if (count > 0) std::memcpy(staging, buf, count);
  int result = RESULT_COMM_ERROR;
  const vorlex::platform::Handle sock = t.Socket(port);
  if (sock != os::kNoSocket) DiscardWaiting(sock, port);
  if (sock != os::kNoSocket) {
    // A connection with room in its send buffer takes the frame at once; only one without room is
    // waited for (each wait is a round trip of its own on some systems).
    long sent = os::SocketSend(sock, staging, count);
    for (int attempt = 1; attempt < kSendAttempts && sent <= 0; ++attempt) {
      if (os::SocketWaitWritable(sock, kReadyWaitMs) != os::Wait::kReady) break;
      sent = os::SocketSend(sock, staging, count);
    }
    // A positive count means the frame went out; TCP takes a frame this small whole.
    if (sent > 0) {
      TraceIfOn(port, "W;", staging, static_cast<int>(count), secret);
      result = RESULT_OK;
    }
  }
  // The frame may carry a key or card data (a DESFire authentication, a key change).
  common::Wipe(staging, count);
  if (result != RESULT_OK)
    NoteSystemError(
        port, 0, "the frame could not be sent: no connection, not writable within 1 s, or the send failed");
  t.busy[port].clear(std::memory_order_release);
  return result;
}

int NetReceiveUntil(Context& f, unsigned char* buf, int* count, int port, NetLimits limits,
                    platform::FunctionRef<bool(const unsigned char*, int)> complete) {
  *count = 0;
  const uint32_t start = os::TickMs();
  f.RxLen = 0;
  const vorlex::platform::Handle sock = Ports().Socket(port);
  if (sock == os::kNoSocket) return Failed(port, RESULT_COMM_ERROR, 0, "no connection on this port index");
  for (;;) {
    // No wait reaches past the limit that applies now: nothing yet, or an answer not complete.
    const uint32_t limit = f.RxLen == 0 ? std::min(limits.nothing_ms, limits.overall_ms) : limits.overall_ms;
    const uint32_t waited = os::TickMs() - start;
    const uint32_t left = waited <= limit ? limit - waited + 1 : 0;
    const size_t room = kRxFrameSize - static_cast<size_t>(f.RxLen);
    if (room == 0) return Failed(port, RESULT_COMM_ERROR, 0, "the answer overflowed the 8000-byte buffer");
    unsigned char* chunk = f.RxFrame + f.RxLen;
    // The wait and the receive in one step: each call is a round trip of its own on some systems.
    const long n =
        os::SocketReceiveWithin(sock, chunk, std::min(room, limits.chunk),
                                static_cast<int>(std::min<uint32_t>(left, kReadyWaitMs)), f.net_receive);
    // Waiting longer cannot help once the peer has closed or reset the connection.
    if (n == 0 || n == -1)
      return Failed(port, RESULT_COMM_ERROR, n < 0 ? os::LastSystemError() : 0,
                    n < 0 ? "the connection failed" : "the reader closed the connection");
    if (n > 0) {
      TraceIfOn(port, "R;", chunk, static_cast<int>(n));
      f.RxLen += static_cast<int>(n);
      if (complete(f.RxFrame, f.RxLen)) {
        if (buf != f.RxFrame) std::memmove(buf, f.RxFrame, static_cast<size_t>(f.RxLen));
        *count = f.RxLen;
        return Succeeded(port);
      }
    }
    const uint32_t elapsed = os::TickMs() - start;
    if (elapsed > limits.nothing_ms && f.RxLen == 0)
      return Failed(port, RESULT_COMM_ERROR, 0, "no answer from the reader in time");
    if (elapsed > limits.overall_ms)
      return Failed(port, RESULT_COMM_ERROR, 0, "no complete answer from the reader in time");
  }
}

int NetReceive(Context& context, unsigned char* buf, int* count, int port) {
  // Unlike the serial side, any length byte is taken as it is once that many bytes plus one are in.
  return NetReceiveUntil(context, buf, count, port, {500, ReceiveLimitMs(&context), 300},
                         [](const unsigned char* b, int n) { return FrameComplete(b, n); });
}

void ShutdownNetwork() {
  StopKeepaliveThreads();
  // What the application left open is closed without waiting for its peers.
  PortTable& t = Ports();
  for (int port = kNetFirst; port <= kNetLast; ++port) {
    if (t.Socket(port) == os::kNoSocket) continue;
    ReleaseSocket(port, 0);
    t.open[port].store(0);
    t.busy[port].clear();
  }
}

}  // namespace vorlex::link

using namespace vorlex::link;
namespace os = vorlex::platform;

int OpenNet(int port, const char* IPAddr) {
  if (!IsNetPort(port)) return RESULT_NO_PORT;
  if (IPAddr == nullptr) return RESULT_BAD_PARAM;
  PortTable& t = Ports();
  // A second connection on one index would leak the first.
  if (t.Socket(port) != os::kNoSocket) return RESULT_PORT_IN_USE;
  os::SocketsStart();
  const vorlex::platform::Handle sock = os::SocketCreate();
  if (sock == os::kNoSocket) {
    NoteSystemError(port, os::LastSystemError(), "no socket could be made");
    os::SocketsStop();
    return RESULT_COMM_ERROR;
  }
  t.SetSocket(port, sock);
  int error = 0;
  // A connect refused at once, or an address that does not parse, never completes; one under way
  // is given its 1 s (a refusal during it ends the wait).
  const bool connected = os::SocketStartConnect(sock, IPAddr, port, &error) &&
                         os::SocketWaitConnected(sock, kConnectWaitMs, &error);
  // The connection's frames and sessions live from here to its close.
  const ContextRef context = connected ? MakeContext(port) : nullptr;
  if (context != nullptr) {
    // A new socket: no receive wait set on it yet.
    context->net_receive = {};
    t.idle[port].store(0);
    t.busy[port].clear();
    if (StartKeepaliveThread()) return RESULT_OK;
  }
  NoteSystemError(port, error,
                  connected    ? "the keepalive thread could not be started"
                  : error != 0 ? "the connection could not be made"
                               : "not connected within 1 s, or the address does not resolve");
  os::SocketSetBlocking(sock, true);
  ReleaseSocket(port, 0);  // never used: nothing to wait for
  os::SocketsStop();
  return RESULT_COMM_ERROR;
}

int OpenNetPort(int port, const char* IPAddr, unsigned char* ComAdr, int* PortHandle) {
  if (IPAddr == nullptr || ComAdr == nullptr || PortHandle == nullptr) return RESULT_BAD_PARAM;
  if (!IsNetPort(port)) return RESULT_NO_PORT;
  // Opens of one index run one at a time; other connections go on meanwhile.
  const IndexHold hold(port, true);
  if (Ports().open[port].load() != 0) return RESULT_PORT_IN_USE;
  // Whatever fails from here leaves the index without a connection, and so without a context.
  const auto fail = [&] {
    if (Ports().Socket(port) == os::kNoSocket) DropContext(port);
    *PortHandle = -1;
    return RESULT_COMM_ERROR;
  };
  bool connected = false;
  for (int attempt = 0; attempt < 5 && !connected; ++attempt) {
    // A connection made by OpenNet alone is taken over rather than made a second time.
    const int r = OpenNet(port, IPAddr);
    connected = r == RESULT_OK || r == RESULT_PORT_IN_USE;
  }
  if (!connected) return fail();
  if (!ProbeReader(*hold.get(), port, ComAdr, PortHandle)) {
    CloseConnection(port);  // nothing else would ever close it
    fail();
    return Failed(port, RESULT_COMM_ERROR, 0, "no reader answered the probe");
  }
  Ports().open[port].store(1);
  hold.get()->RemoteHost = IPAddr;  // where a card monitor finds the reader again
  // A probe slower than a keepalive pass may have let the thread end, finding nothing open.
  StartKeepaliveThread();
  TraceProbe(port);
  return Succeeded(port);
}

int CloseNetPort(int port) {
  if (!IsNetPort(port)) return RESULT_NO_PORT;
  BeforeClose(port);  // a card monitor on it stops first, before any lock is taken
  // Waits for a command in flight on this connection, and for nothing else.
  const IndexHold hold(port, false);
  if (hold.get() == nullptr) return RESULT_OK;  // never connected
  if (Ports().open[port].load() == 0) return RESULT_OK;
  Ports().open[port].store(0);  // keepalive passes skip it from here on
  CloseConnection(port);
  DropContext(port);
  return RESULT_OK;
}
