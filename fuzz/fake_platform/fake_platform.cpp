// The platform interface over in-memory lines and a virtual clock (see fake_platform.h).
//
// Each line keeps what its peer sent as pieces stamped with the virtual time they arrive. A read or
// wait takes what has arrived; when nothing has, it moves the clock on to the next arrival or to
// the end of its wait, whichever comes first. Every entry point takes one lock, so the library's
// keepalive thread may use a socket while a command runs.
//
// A function added to platform.h needs its stand-in here too (the copy of the library over this
// file does not link without it): start it with `Entry e;`, keep any state in World.
#include "fake_platform.h"

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include "platform/platform.h"

namespace vorlex::fake {
namespace {

// TickMs starts this far before its wrap.
constexpr uint32_t kTickStart = 0xFFFF0000u;
// What a wait without limit costs: long enough that any bound on a call notices.
constexpr uint64_t kForeverMs = 3'600'000;
constexpr uint64_t kRandomStart = 0x9E3779B97F4A7C15ull;

struct Arrival {
  uint64_t at = 0;
  Piece piece;
};

struct Line {
  std::unique_ptr<Peer> peer;  // null: a socket not (yet) connected
  bool serial = false;
  std::deque<Arrival> inbox;
  bool ended = false;  // the end of the line has arrived and been seen
  bool reset = false;
};

struct World {
  std::mutex mutex;
  PeerFactory factory;
  std::map<platform::Handle, Line> lines;
  platform::Handle next_handle = 100;
  uint64_t now = 0;
  uint64_t calls = 0;
  bool trace_readable = false;
  bool random_fails = false;
  size_t trace_bytes = 0;
  uint64_t random_state = kRandomStart;
};

World& TheWorld() {
  static World* world = new World;  // never destroyed: the library's unload step still calls in
  return *world;
}

thread_local int t_last_error = 0;

// Every entry point starts with this: the lock, and the call counted.
struct Entry {
  Entry() : world(TheWorld()), lock(world.mutex) { ++world.calls; }
  World& world;
  std::lock_guard<std::mutex> lock;
  Line* Find(platform::Handle h) {
    auto it = world.lines.find(h);
    return it == world.lines.end() ? nullptr : &it->second;
  }
};

void Advance(World& w, uint64_t ms) { w.now += ms; }

// Hands the library's bytes to the peer and stamps what comes back.
size_t Deliver(World& w, Line& line, const uint8_t* bytes, size_t n) {
  Outbox out;
  Peer::Line state;
  for (const Arrival& a : line.inbox) {
    if (a.at > w.now)
      state.in_flight = true;
    else
      state.unread += a.piece.bytes.size();
  }
  const size_t taken = line.peer->Written(bytes, n, state, out);
  uint64_t at = w.now;
  // Whatever the peer already queued arrives first: a line keeps its order.
  if (!line.inbox.empty() && line.inbox.back().at > at) at = line.inbox.back().at;
  for (Piece& p : out) {
    at += p.after_ms;
    line.inbox.push_back({at, std::move(p)});
  }
  return taken < n ? taken : n;
}

// True when something (bytes or the end) has arrived by now.
bool Arrived(const World& w, const Line& line) {
  return line.ended || (!line.inbox.empty() && line.inbox.front().at <= w.now);
}

// Waits up to `wait_ms` for an arrival; true when one is there.
bool WaitForArrival(World& w, Line& line, uint64_t wait_ms) {
  if (Arrived(w, line)) return true;
  if (!line.inbox.empty() && line.inbox.front().at <= w.now + wait_ms) {
    w.now = line.inbox.front().at;
    return true;
  }
  Advance(w, wait_ms);
  return false;
}

// Takes arrived bytes, up to max; an arrived end marks the line ended.
size_t TakeArrived(World& w, Line& line, uint8_t* buf, size_t max) {
  size_t got = 0;
  while (got < max && !line.inbox.empty() && line.inbox.front().at <= w.now) {
    Arrival& a = line.inbox.front();
    if (a.piece.kind != Piece::Kind::kBytes) {
      if (got > 0) break;  // the bytes before the end are read first
      line.ended = true;
      line.reset = a.piece.kind == Piece::Kind::kReset;
      line.inbox.clear();
      break;
    }
    Bytes& b = a.piece.bytes;
    const size_t n = b.size() < max - got ? b.size() : max - got;
    for (size_t i = 0; i < n; ++i) buf[got + i] = b[i];
    got += n;
    if (n == b.size()) {
      line.inbox.pop_front();
    } else {
      b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  return got;
}

uint64_t WaitMs(int timeout_ms) { return timeout_ms < 0 ? kForeverMs : static_cast<uint64_t>(timeout_ms); }

}  // namespace

void Install(PeerFactory factory) {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  TheWorld().factory = std::move(factory);
}

void Reset() {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  TheWorld().factory = nullptr;
  TheWorld().lines.clear();
  TheWorld().random_state = kRandomStart;
}

uint64_t VirtualMs() {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  return TheWorld().now;
}

void SetTraceFileReadable(bool readable) {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  TheWorld().trace_readable = readable;
}

void SetRandomFails(bool fails) {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  TheWorld().random_fails = fails;
}

size_t TraceBytesWritten() {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  return TheWorld().trace_bytes;
}

uint64_t PlatformCalls() {
  std::lock_guard<std::mutex> lock(TheWorld().mutex);
  return TheWorld().calls;
}

}  // namespace vorlex::fake

namespace vorlex::platform {

using fake::Entry;
using fake::Line;

// ---- errors ----

int LastSystemError() { return fake::t_last_error; }
std::string SystemErrorText(int error) { return "fake system error " + std::to_string(error); }

// ---- serial devices ----

OpenResult SerialOpen(int port, Handle* device, int* error) {
  Entry e;
  *error = 0;
  if (!e.world.factory) return OpenResult::kNoDevice;
  std::unique_ptr<fake::Peer> peer = e.world.factory(fake::Endpoint{false, port, {}});
  if (!peer) {
    *error = fake::t_last_error = ENOENT;
    return OpenResult::kNoDevice;
  }
  const Handle h = e.world.next_handle++;
  Line& line = e.world.lines[h];
  line.peer = std::move(peer);
  line.serial = true;
  *device = h;
  return OpenResult::kOk;
}

// The fake world knows its devices by port index only.
OpenResult SerialOpenPath(const char*, Handle*, int* error) {
  *error = fake::t_last_error = ENOENT;
  return OpenResult::kNoDevice;
}

bool SerialClose(Handle device) {
  Entry e;
  return e.world.lines.erase(device) == 1;
}

void SerialPurge(Handle device) {
  Entry e;
  Line* line = e.Find(device);
  if (line == nullptr) return;
  // What has arrived goes; what is still on its way arrives later.
  while (!line->inbox.empty() && line->inbox.front().at <= e.world.now &&
         line->inbox.front().piece.kind == fake::Piece::Kind::kBytes)
    line->inbox.pop_front();
}

long SerialWrite(Handle device, const unsigned char* bytes, size_t n, int timeout_ms) {
  Entry e;
  Line* line = e.Find(device);
  if (line == nullptr || line->ended) {
    fake::t_last_error = EIO;
    return -1;
  }
  const size_t taken = fake::Deliver(e.world, *line, bytes, n);
  if (taken < n) fake::Advance(e.world, fake::WaitMs(timeout_ms));  // the rest never went out
  return static_cast<long>(taken);
}

long SerialRead(Handle device, unsigned char* buf, size_t max, int total_ms, int interval_ms,
                FunctionRef<bool(size_t)> complete) {
  size_t got = 0;
  uint64_t deadline;
  {
    Entry e;
    deadline = e.world.now + fake::WaitMs(total_ms);
  }
  while (got < max) {
    size_t took = 0;
    {
      Entry e;
      Line* line = e.Find(device);
      if (line == nullptr) {
        fake::t_last_error = EBADF;
        return -1;
      }
      const uint64_t left = deadline > e.world.now ? deadline - e.world.now : 0;
      const uint64_t interval = static_cast<uint64_t>(interval_ms < 0 ? 0 : interval_ms);
      const uint64_t wait = got == 0 ? left : (left < interval ? left : interval);
      if (wait == 0 && !fake::Arrived(e.world, *line)) break;
      if (!fake::WaitForArrival(e.world, *line, wait)) break;
      took = fake::TakeArrived(e.world, *line, buf + got, max - got);
      if (took == 0 && line->ended) {
        fake::t_last_error = EIO;
        return got > 0 ? static_cast<long>(got) : -1;
      }
    }
    got += took;
    // Outside the lock: the completion test is the library's own code.
    if (took > 0 && complete(got)) break;
  }
  return static_cast<long>(got);
}

// ---- sockets ----

void SocketsStart() { Entry e; }
void SocketsStop() { Entry e; }

Handle SocketCreate() {
  Entry e;
  const Handle h = e.world.next_handle++;
  e.world.lines[h];
  return h;
}

bool SocketStartConnect(Handle sock, const char* host, int port, int* error) {
  Entry e;
  *error = 0;
  Line* line = e.Find(sock);
  if (line == nullptr || host == nullptr) return false;
  std::unique_ptr<fake::Peer> peer;
  if (e.world.factory) peer = e.world.factory(fake::Endpoint{true, port, host});
  if (!peer) {
    *error = fake::t_last_error = ECONNREFUSED;
    return false;
  }
  line->peer = std::move(peer);
  return true;
}

bool SocketPendingError(Handle sock, int* error) {
  Entry e;
  Line* line = e.Find(sock);
  *error = line == nullptr ? EBADF : (line->reset ? ECONNRESET : 0);
  return line != nullptr;
}

bool SocketWaitConnected(Handle sock, int timeout_ms, int* error) {
  Entry e;
  Line* line = e.Find(sock);
  *error = 0;
  if (line == nullptr || !line->peer) {
    fake::Advance(e.world, fake::WaitMs(timeout_ms));
    *error = ETIMEDOUT;
    return false;
  }
  return true;
}

void SocketSetBlocking(Handle, bool) { Entry e; }

Wait SocketWaitWritable(Handle sock, int) {
  Entry e;
  Line* line = e.Find(sock);
  if (line == nullptr || !line->peer) return Wait::kError;
  return Wait::kReady;  // a line that has ended is ready too: the send reports it
}

Wait SocketWaitReadable(Handle sock, int timeout_ms) {
  Entry e;
  Line* line = e.Find(sock);
  if (line == nullptr || !line->peer) return Wait::kError;
  return fake::WaitForArrival(e.world, *line, fake::WaitMs(timeout_ms)) ? Wait::kReady : Wait::kTimeout;
}

long SocketSend(Handle sock, const unsigned char* bytes, size_t n) {
  Entry e;
  Line* line = e.Find(sock);
  if (line == nullptr || !line->peer || line->ended) {
    fake::t_last_error = EPIPE;
    return -1;
  }
  return static_cast<long>(fake::Deliver(e.world, *line, bytes, n));
}

long SocketReceive(Handle sock, unsigned char* buf, size_t n) {
  Entry e;
  Line* line = e.Find(sock);
  if (line == nullptr || !line->peer) {
    fake::t_last_error = ENOTCONN;
    return -1;
  }
  const size_t got = fake::TakeArrived(e.world, *line, buf, n);
  if (got > 0) return static_cast<long>(got);
  if (line->ended) {
    if (!line->reset) return 0;
    fake::t_last_error = ECONNRESET;
    return -1;
  }
  return kNothingYet;
}

long SocketReceiveWithin(Handle sock, unsigned char* buf, size_t n, int timeout_ms, SocketReceiveState&) {
  switch (SocketWaitReadable(sock, timeout_ms)) {
    case Wait::kReady:
      return SocketReceive(sock, buf, n);
    case Wait::kTimeout:
      return kNothingYet;
    case Wait::kError:
      break;
  }
  fake::t_last_error = ENOTCONN;
  return -1;
}

long SocketBytesWaiting(Handle sock) {
  Entry e;
  Line* line = e.Find(sock);
  if (line == nullptr || !line->peer) {
    fake::t_last_error = ENOTCONN;
    return -1;
  }
  // The bytes that have arrived, up to an end of the line (which only a receive reports).
  long n = 0;
  for (const auto& a : line->inbox) {
    if (a.at > e.world.now || a.piece.kind != fake::Piece::Kind::kBytes) break;
    n += static_cast<long>(a.piece.bytes.size());
  }
  return n;
}

bool SocketShutdownSend(Handle sock) {
  Entry e;
  Line* line = e.Find(sock);
  return line != nullptr && line->peer != nullptr;
}

void SocketClose(Handle sock) {
  Entry e;
  e.world.lines.erase(sock);
}

// ---- time, files, randomness ----

uint32_t TickMs() {
  Entry e;
  return fake::kTickStart + static_cast<uint32_t>(e.world.now);
}

void SleepMs(int ms) {
  Entry e;
  if (ms > 0) fake::Advance(e.world, static_cast<uint64_t>(ms));
}

LocalTime Now() {
  Entry e;
  const uint64_t ms = e.world.now;
  return {2026,
          1,
          1 + static_cast<int>(ms / 86'400'000 % 28),
          static_cast<int>(ms / 3'600'000 % 24),
          static_cast<int>(ms / 60'000 % 60),
          static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms % 1000)};
}

bool FileReadable(const char*) {
  Entry e;
  return e.world.trace_readable;
}

bool FileAppend(const char*, const char*, size_t n) {
  Entry e;
  e.world.trace_bytes += n;
  return true;
}

bool SecureRandom(unsigned char* buf, size_t n) {
  Entry e;
  if (e.world.random_fails) return false;
  // Repeatable: a failing input must fail again when run alone.
  uint64_t& s = e.world.random_state;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    buf[i] = static_cast<unsigned char>(s);
  }
  return true;
}

// The library's threads are stopped and joined at unload, as on POSIX: no hold is needed.
bool HoldLibrary() { return true; }
void ReleaseLibrary() {}
void EndThreadReleasingLibrary() {}
Unload UnloadKind() { return Unload::kMayWait; }

}  // namespace vorlex::platform
