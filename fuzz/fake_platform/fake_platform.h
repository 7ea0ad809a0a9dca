// An in-memory stand-in for the operating system under the library, for fuzzers and tests: serial
// devices and sockets whose far end is a Peer in this process, and a virtual clock that every wait
// advances at once, so that silence and time limits cost no real time. Linked instead of the POSIX
// backend into a second copy of the library that only test builds make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlex::fake {

using Bytes = std::vector<uint8_t>;

// What the far end sends back after a write: pieces that arrive one after another, each
// `after_ms` after the one before it (the first: after the write), and how the line ends.
struct Piece {
  enum class Kind { kBytes, kClose, kReset } kind = Kind::kBytes;
  uint32_t after_ms = 0;
  Bytes bytes;
};
using Outbox = std::vector<Piece>;

// The far end of one fake device or connection: the reader, a script, a fuzzer.
class Peer {
 public:
  virtual ~Peer() = default;
  // The state of the line when the library writes.
  struct Line {
    bool in_flight = false;  // bytes sent back earlier are still on their way (they arrive later)
    size_t unread = 0;       // bytes sent back earlier have arrived and lie unread
  };
  // The library wrote these bytes; returns how many of them the line took (n: all of them) and
  // queues what comes back in `out`. Called with the fake's lock held: must not call back into
  // the library.
  virtual size_t Written(const uint8_t* bytes, size_t n, const Line& line, Outbox& out) = 0;
};

// Which line the library opens: serial port index `port`, or TCP `host`:`port`.
struct Endpoint {
  bool network = false;
  int port = 0;
  std::string host;
};

// Makes the peer for a line being opened; nullptr: no such device, or the connect is refused.
using PeerFactory = std::function<std::unique_ptr<Peer>(const Endpoint&)>;

// Installs the factory for every line opened from now on (lines already open keep their peer).
void Install(PeerFactory factory);
// Drops the factory and every line still open (the library's handles to them fail from then on),
// and starts the random source over, so that a session replays the same.
void Reset();

// Virtual milliseconds since the process started, never wrapping (TickMs is its low 32 bits plus
// a start near the wrap, so that the library's wrap handling runs too).
uint64_t VirtualMs();

// Settings of the rest of the system.
void SetTraceFileReadable(bool readable);  // the answer of FileReadable
void SetRandomFails(bool fails);           // SecureRandom reports failure (else: repeatable bytes)
size_t TraceBytesWritten();                // bytes FileAppend took so far
// Platform calls since the process started: a caller can bound what one library call makes.
uint64_t PlatformCalls();

}  // namespace vorlex::fake
