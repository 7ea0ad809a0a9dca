// The service: one runner per reader (its card monitor and its command thread), the store between
// the monitors and the broker, and the publisher that empties the store in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "commands.h"
#include "config.h"
#include "http_server.h"
#include "key_files.h"
#include "live_feed.h"
#include "store.h"
#include "vorlex.h"

namespace vorlexd {

class Service;

// One configured reader. Its status is guarded by mutex_; present_ belongs to the monitor's
// callback (one at a time); commands_ by mutex_.
class ReaderRunner {
 public:
  ReaderRunner(Service& service, ReaderConfig config);
  ~ReaderRunner();  // stops
  void Start();
  void Stop();  // monitor stopped, connection closed, "stopped" published

  const ReaderConfig& config() const { return config_; }
  nlohmann::json Status() const;
  bool Online() const;
  // Queues a command; false when the reader cannot take it now (the reply says why).
  bool Queue(const Request& request, nlohmann::json& refusal);

 private:
  static void VORLEX_CALL OnEvent(const VorlexCardEvent* e, void* self);
  void Run();          // opens, starts the monitor, waits for the stop
  void RunCommands();  // one command at a time
  bool Open();
  void Close();
  void SetState(const char* state);
  bool Wait(int ms);  // false when stopping

  Service& service_;
  const ReaderConfig config_;
  ReaderLink link_{};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool monitoring_ = false;
  std::string state_ = "lost", since_;
  nlohmann::json info_ = nlohmann::json::object();
  std::deque<Request> commands_;
  std::map<std::string, nlohmann::json> present_;  // the monitor's callback only
  std::thread runner_, worker_;
};

class Service {
 public:
  Service(Config config, KeyStore keys, std::string password);
  ~Service();
  void Start();
  void Stop();  // a clean end: monitors stopped, "stopped" and "offline" published
  // Reads the configuration file again and applies its reader list: readers added start, removed
  // ones stop, changed ones restart, the others go on untouched. A wrong file changes nothing.
  void Reload();

  // From the monitors' callbacks: stored first, then published.
  void Emit(const std::string& reader, const char* event, const nlohmann::json& card);
  void PublishStatus(const ReaderRunner& reader);
  void Reply(const Request& to, const nlohmann::json& reply);
  const KeyStore& keys() const { return keys_; }
  void RecordCommand(double seconds);  // for the latency histogram
  std::string Topic(const std::string& reader, const char* what) const;

 private:
  std::string NextId(const std::string& reader);
  void Publisher();
  void OnConnected();
  void OnAcknowledged(int mid);
  void OnRequest(const Request& request);
  std::string ServiceMessage(const char* state) const;
  std::string StatusJson();
  std::string MetricsText();

  Config config_;
  KeyStore keys_;
  std::int64_t epoch_ = 0;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Broker> broker_;
  std::vector<std::shared_ptr<ReaderRunner>> Readers();  // a snapshot
  mutable std::mutex readers_mutex_;                     // guards readers_
  std::map<std::string, std::shared_ptr<ReaderRunner>> readers_;

  std::mutex sequence_mutex_;  // guards sequences_
  std::map<std::string, std::uint64_t> sequences_;

  std::mutex publish_mutex_;  // guards what follows
  std::condition_variable publish_wake_;
  bool connected_ = false, stopping_ = false;
  std::uint64_t generation_ = 0;           // counts connects: a new one publishes again from the oldest
  std::map<int, std::int64_t> in_flight_;  // message id -> store seq
  std::atomic<std::uint64_t> published_{0};
  std::thread publisher_;

  std::mutex metrics_mutex_;  // guards the histogram
  std::vector<std::uint64_t> command_buckets_;
  double command_seconds_ = 0;
  std::uint64_t commands_ = 0;

  LiveFeed feed_;
  std::unique_ptr<HttpServer> http_;  // last: it reads everything above
};

}  // namespace vorlexd
