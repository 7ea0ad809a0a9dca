// Serves a Reader over a transport: cuts request frames from each client's byte stream, records
// them, and writes the reader's answers -- or scripted ones, or faulty ones when a test asks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/fault.h"
#include "core/frame.h"
#include "core/hostile.h"
#include "core/reader.h"
#include "core/transport.h"
#include "core/wait.h"

namespace vorlex::sim {

struct ServerOptions {
  int baud = 0;  // 0: unpaced; else each byte takes 10/baud s on the wire (8N1), both ways
  // Set: the reader is hostile (core/hostile.h), spoiling the model's answers from this seed.
  // Scripted answers and injected faults still go out as asked.
  std::optional<uint64_t> hostile_seed = std::nullopt;
};

class Server {
 public:
  // A pseudo-terminal pair; clients open device_path(). Throws std::runtime_error if none can be had.
  static std::unique_ptr<Server> OnPty(std::shared_ptr<Reader> reader, ServerOptions opts = {});
  // A TCP listener on 127.0.0.1:port (0: any free port), any number of clients at once; the port is
  // tcp_port(). Throws std::runtime_error if it cannot listen there.
  static std::unique_ptr<Server> OnTcp(std::shared_ptr<Reader> reader, uint16_t port,
                                       ServerOptions opts = {});
  // Serves any transport; the one the transport files build on.
  static std::unique_ptr<Server> Start(std::shared_ptr<Reader> reader, std::unique_ptr<Transport> transport,
                                       ServerOptions opts = {});

  ~Server();  // stops and joins the serving thread, closes every descriptor
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& device_path() const;          // pty slave path ("" for TCP)
  uint16_t tcp_port() const { return tcp_port_; }  // the listening port (0 for a pty)
  Reader& reader() { return *reader_; }

  // Every complete request frame received, raw, in order (those failing their CRC too); the last
  // 100000 at most, so that a long-running emulator does not grow without end.
  std::vector<Bytes> requests() const;
  void clear_requests();
  // requests() and clear_requests() in one step, so that no frame falls between them.
  std::vector<Bytes> TakeRequests();
  // Waits until at least n frames are recorded; false after timeout_ms.
  bool WaitForRequests(size_t n, int timeout_ms) const;
  // Zero bytes received where a frame would start (keepalives: 00 00 counts 2).
  size_t keepalive_bytes() const;

  // The next request with a good CRC is answered with exactly these raw chunks, `gap_ms` apart,
  // instead of the reader model (which does not see that request). Queued, in order.
  void ScriptRaw(std::vector<Bytes> chunks, int gap_ms = 0);
  // The next request with a good CRC is answered with these frames (CRC added, the reader's
  // address) instead of the model. Queued, in order; shares the queue with ScriptRaw.
  void ScriptAnswer(std::vector<Answer> frames);
  // Applies to the answer to the next request with a good CRC (model or scripted); queued, in order.
  // The model still carries out that request: only what goes onto the wire is spoiled.
  void InjectFault(Fault fault);

 private:
  struct Script {
    std::vector<Bytes> chunks;  // raw, or empty when `frames` is used
    std::optional<std::vector<Answer>> frames;
    int gap_ms = 0;
  };

  Server(std::shared_ptr<Reader> reader, std::unique_ptr<Transport> transport, ServerOptions opts);
  void Run();
  void Serve(Connection& connection, const Bytes& raw, Nanos start);
  bool Execute(Connection& connection, const WritePlan& plan, Nanos start, size_t request_size);
  void Record(const Bytes& raw);

  std::shared_ptr<Reader> reader_;
  std::unique_ptr<Transport> transport_;
  const ServerOptions opts_;
  const Nanos byte_time_;  // ns per byte on the wire, 0 unpaced
  uint16_t tcp_port_ = 0;  // set once by OnTcp, before any caller sees the server

  mutable std::mutex mutex_;  // guards everything below up to the thread
  mutable std::condition_variable recorded_;
  std::vector<Bytes> requests_;
  std::deque<Script> scripts_;
  std::deque<Fault> faults_;
  std::optional<Hostile> hostile_;  // used by the serving thread only
  size_t keepalive_bytes_ = 0;

  StopSignal stop_;  // raised, it stops the serving thread
  std::thread thread_;
};

}  // namespace vorlex::sim
