#include "core/server.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "core/frame_cutter.h"

namespace vorlex::sim {
namespace {

constexpr Nanos kNanosPerMs = 1'000'000;
constexpr size_t kMaxRecorded = 100'000;
// How soon a reader told to vanish drops its network clients when none of them sends.
constexpr int kVanishCheckMs = 50;

struct Client {
  std::unique_ptr<Connection> connection;
  FrameCutter cutter;
  size_t zero_bytes_counted = 0;
};

}  // namespace

std::unique_ptr<Server> Server::Start(std::shared_ptr<Reader> reader, std::unique_ptr<Transport> transport,
                                      ServerOptions opts) {
  return std::unique_ptr<Server>(new Server(std::move(reader), std::move(transport), opts));
}

Server::Server(std::shared_ptr<Reader> reader, std::unique_ptr<Transport> transport, ServerOptions opts)
    : reader_(std::move(reader)),
      transport_(std::move(transport)),
      opts_(opts),
      byte_time_(opts.baud > 0 ? 10'000'000'000LL / opts.baud : 0) {
  if (opts.hostile_seed) hostile_.emplace(*opts.hostile_seed);
  thread_ = std::thread([this] { Run(); });
}

Server::~Server() {
  stop_.Raise();
  if (thread_.joinable()) thread_.join();
}

const std::string& Server::device_path() const { return transport_->device_path(); }

std::vector<Bytes> Server::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void Server::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<Bytes> Server::TakeRequests() {
  std::lock_guard lock(mutex_);
  return std::exchange(requests_, {});
}

bool Server::WaitForRequests(size_t n, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  return recorded_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return requests_.size() >= n; });
}

size_t Server::keepalive_bytes() const {
  std::lock_guard lock(mutex_);
  return keepalive_bytes_;
}

void Server::ScriptRaw(std::vector<Bytes> chunks, int gap_ms) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(Script{std::move(chunks), std::nullopt, gap_ms});
}

void Server::ScriptAnswer(std::vector<Answer> frames) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(Script{{}, std::move(frames), 0});
}

void Server::InjectFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void Server::Record(const Bytes& raw) {
  {
    std::lock_guard lock(mutex_);
    // An emulator left running for days keeps a bounded history: the oldest half goes.
    if (requests_.size() >= kMaxRecorded)
      requests_.erase(requests_.begin(), requests_.begin() + static_cast<std::ptrdiff_t>(kMaxRecorded / 2));
    requests_.push_back(raw);
  }
  recorded_.notify_all();
}

void Server::Run() {
  std::vector<Client> clients;
  for (auto& c : transport_->TakeConnections())
    clients.push_back(Client{std::move(c), FrameCutter(byte_time_), 0});

  std::vector<Descriptor> fds;
  std::vector<char> ready;
  uint8_t buf[512];
  for (;;) {
    // Wake for input, for a client waiting to be accepted, or when a partial frame expires.
    fds.clear();
    fds.push_back(stop_.descriptor());
    const Descriptor listen_fd = transport_->listen_fd();
    if (listen_fd >= 0) fds.push_back(listen_fd);
    const size_t first_client = fds.size();
    int timeout_ms = -1;
    bool vanished = false;
    {
      std::lock_guard lock(reader_->mutex());
      vanished = reader_->state().vanished;
    }
    // A network reader that has gone has no clients; a serial line stays, but goes silent.
    if (vanished && listen_fd >= 0) clients.clear();
    if (listen_fd >= 0) timeout_ms = kVanishCheckMs;
    const Nanos now = Now();
    for (auto& c : clients) {
      fds.push_back(c.connection->fd());
      if (auto at = c.cutter.expiry()) {
        const int ms = static_cast<int>(std::max<Nanos>(0, *at - now) / kNanosPerMs) + 1;
        timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
      }
    }
    if (!WaitReadable(fds, timeout_ms, &ready)) return;
    if (ready[0]) return;
    {
      std::lock_guard lock(reader_->mutex());
      vanished = reader_->state().vanished;  // what came during the wait is not heard when gone
    }
    if (listen_fd >= 0 && ready[1])
      if (auto c = transport_->Accept(); c && !vanished)
        clients.push_back(Client{std::move(c), FrameCutter(byte_time_), 0});

    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      bool ended = false;
      if (first_client + i < fds.size() && ready[first_client + i]) {
        const ssize_t n = c.connection->Read(buf, sizeof buf);
        if (n > 0) c.cutter.Feed(buf, static_cast<size_t>(n), Now());
        ended = n < 0;
      }
      c.cutter.Expire(Now());
      while (!ended) {
        auto frame = c.cutter.Next();
        if (!frame) break;
        if (vanished) continue;  // nobody there to hear it
        Serve(*c.connection, frame->raw, frame->start);
        ended = c.connection->fd() < 0;  // a hang-up fault ended this client
      }
      if (c.cutter.zero_bytes() != c.zero_bytes_counted) {
        std::lock_guard lock(mutex_);
        keepalive_bytes_ += c.cutter.zero_bytes() - c.zero_bytes_counted;
        c.zero_bytes_counted = c.cutter.zero_bytes();
      }
      if (ended) {
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        break;  // the poll set no longer matches; poll again
      }
    }
  }
}

void Server::Serve(Connection& connection, const Bytes& raw, Nanos start) {
  Record(raw);
  const std::optional<Request> req = ParseRequest(raw);
  if (!req) return;  // a frame that fails its CRC is not answered

  std::optional<Script> script;
  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex_);
    if (!scripts_.empty()) {
      script = std::move(scripts_.front());
      scripts_.pop_front();
    }
    if (!faults_.empty()) {
      fault = std::move(faults_.front());
      faults_.pop_front();
    }
  }

  WritePlan plan;
  if (script && !script->frames) {
    if (fault) {
      Bytes wire;
      for (const Bytes& chunk : script->chunks) wire.insert(wire.end(), chunk.begin(), chunk.end());
      plan = PlanWrites(std::move(wire), fault);
    } else {
      plan.chunks = std::move(script->chunks);
      plan.gap_ms = script->gap_ms;
    }
  } else {
    Reader::Reply reply;
    // A paced reader has heard the whole request before it looks at its field: a card that
    // enters while the request is still on the wire is in the answer.
    if (byte_time_ > 0 &&
        !SleepUntil(start + static_cast<Nanos>(raw.size()) * byte_time_, stop_.descriptor()))
      return;
    if (script) {
      std::lock_guard lock(reader_->mutex());
      reply.address = reader_->state().address;
      reply.frames = std::move(*script->frames);
    } else {
      reply = reader_->Respond(*req);
      if (hostile_ && !fault) {
        Execute(connection, hostile_->Plan(*req, reply), start, raw.size());
        return;
      }
    }
    if (reply.frames.empty()) return;
    // Several frames go out together, one write, as a reader streams them.
    Bytes wire;
    for (const Answer& a : reply.frames) {
      const Bytes frame = EncodeAnswer(reply.address, a);
      wire.insert(wire.end(), frame.begin(), frame.end());
    }
    plan = PlanWrites(std::move(wire), fault);
  }
  Execute(connection, plan, start, raw.size());
}

bool Server::Execute(Connection& connection, const WritePlan& plan, Nanos start, size_t request_size) {
  const Descriptor wake = stop_.descriptor();
  // Paced, answer byte i leaves at start + (request_size + i + 1) byte times: the request must be
  // on the wire first. Unpaced, the answer goes out now.
  Nanos t = byte_time_ > 0 ? start + static_cast<Nanos>(request_size) * byte_time_ : Now();
  t += static_cast<Nanos>(plan.delay_ms) * kNanosPerMs;
  for (size_t k = 0; k < plan.chunks.size(); ++k) {
    const Bytes& chunk = plan.chunks[k];
    if (k > 0) t += static_cast<Nanos>(plan.gap_ms) * kNanosPerMs;
    if (byte_time_ > 0) {
      for (uint8_t b : chunk) {
        t += byte_time_;
        if (!SleepUntil(t, wake) || !connection.Write(&b, 1)) return false;
      }
    } else {
      t = std::max(t, Now());
      if (!SleepUntil(t, wake) || (!chunk.empty() && !connection.Write(chunk.data(), chunk.size())))
        return false;
    }
  }
  if (plan.hang_up) connection.HangUp();
  return true;
}

}  // namespace vorlex::sim
