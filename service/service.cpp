#include "service.h"

#include <cstdio>

#include "card_json.h"
#include "log.h"
#include "vorlex.h"

namespace vorlexd {

namespace {

constexpr std::size_t kWindow = 64;                  // events published and not yet acknowledged
constexpr std::size_t kMaxRequestBytes = 64 * 1024;  // a larger request is refused unread
constexpr double kLatencyBuckets[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

std::string FeedLine(const char* kind, const nlohmann::json& data) {
  return std::string("event: ") + kind + "\ndata: " + data.dump() + "\n\n";
}

std::string Version() {
  return std::to_string(VORLEX_VERSION_MAJOR) + "." + std::to_string(VORLEX_VERSION_MINOR) + "." +
         std::to_string(VORLEX_VERSION_PATCH);
}

}  // namespace

Service::Service(Config config, KeyStore keys, std::string password)
    : config_(std::move(config)), keys_(std::move(keys)) {
  store_ = std::make_unique<Store>(
      config_.store_path, config_.store_max_bytes, [this](const std::string& reader, std::int64_t dropped) {
        const nlohmann::json event = {
            {"id", NextId(reader)}, {"event", "overflow"}, {"time", NowText()}, {"dropped", dropped}};
        return std::make_pair(Topic(reader, "events"), event.dump());
      });
  epoch_ = store_->NextEpoch();
  Broker::Handlers handlers;
  handlers.connected = [this] { OnConnected(); };
  handlers.disconnected = [this] {
    std::lock_guard lock(publish_mutex_);
    connected_ = false;
  };
  handlers.acknowledged = [this](int mid) { OnAcknowledged(mid); };
  handlers.request = [this](const Request& r) { OnRequest(r); };
  broker_ = std::make_unique<Broker>(config_.broker, "vorlex/" + config_.site + "/service",
                                     nlohmann::json{{"state", "offline"}}.dump(), std::move(password),
                                     std::move(handlers));
  for (const ReaderConfig& r : config_.readers) readers_[r.name] = std::make_shared<ReaderRunner>(*this, r);
}

Service::~Service() { Stop(); }

std::string Service::Topic(const std::string& reader, const char* what) const {
  return "vorlex/" + config_.site + "/readers/" + reader + "/" + what;
}

std::string Service::ServiceMessage(const char* state) const {
  std::lock_guard lock(readers_mutex_);
  return nlohmann::json{{"state", state}, {"version", Version()}, {"readers", readers_.size()}}.dump();
}

void Service::Start() {
  Log("epoch " + std::to_string(epoch_) + ", " + std::to_string(store_->Count()) + " events stored, " +
      std::to_string(Readers().size()) + " readers");
  publisher_ = std::thread([this] { Publisher(); });
  broker_->Start();
  command_buckets_.assign(std::size(kLatencyBuckets), 0);
  if (!config_.http_listen.empty())
    http_ = std::make_unique<HttpServer>(
        config_.http_listen,
        HttpServer::Sources{[this] { return MetricsText(); }, [this] { return StatusJson(); }, &feed_});
  for (auto& reader : Readers()) reader->Start();
}

std::vector<std::shared_ptr<ReaderRunner>> Service::Readers() {
  std::lock_guard lock(readers_mutex_);
  std::vector<std::shared_ptr<ReaderRunner>> out;
  for (auto& [name, reader] : readers_) out.push_back(reader);
  return out;
}

void Service::Reload() {
  Config fresh;
  try {
    fresh = LoadConfig(config_.file);
  } catch (const std::exception& e) {
    Log(std::string("reload refused, nothing changed: ") + e.what());
    return;
  }
  std::vector<std::shared_ptr<ReaderRunner>> stopping, starting;
  {
    std::lock_guard lock(readers_mutex_);
    std::map<std::string, std::shared_ptr<ReaderRunner>> next;
    for (const ReaderConfig& r : fresh.readers) {
      const auto it = readers_.find(r.name);
      if (it != readers_.end() && it->second->config() == r) {
        next[r.name] = it->second;  // untouched
        continue;
      }
      next[r.name] = std::make_shared<ReaderRunner>(*this, r);
      starting.push_back(next[r.name]);
    }
    for (auto& [name, reader] : readers_) {
      const auto it = next.find(name);
      if (it == next.end() || it->second != reader) stopping.push_back(reader);
    }
    readers_ = std::move(next);
  }
  // A changed reader's connection closes before the new one opens the same index.
  for (auto& reader : stopping) reader->Stop();
  for (auto& reader : starting) reader->Start();
  Log("reloaded: " + std::to_string(starting.size()) + " readers started, " +
      std::to_string(stopping.size()) + " stopped");
  broker_->Publish("vorlex/" + config_.site + "/service", ServiceMessage("online"), true);
}

void Service::RecordCommand(double seconds) {
  std::lock_guard lock(metrics_mutex_);
  for (std::size_t i = 0; i < std::size(kLatencyBuckets); ++i)
    if (seconds <= kLatencyBuckets[i]) ++command_buckets_[i];
  command_seconds_ += seconds;
  ++commands_;
}

std::string Service::StatusJson() {
  nlohmann::json readers = nlohmann::json::object();
  for (auto& reader : Readers()) readers[reader->config().name] = reader->Status();
  return nlohmann::json{{"site", config_.site},
                        {"version", Version()},
                        {"epoch", epoch_},
                        {"connected",
                         [this] {
                           std::lock_guard l(publish_mutex_);
                           return connected_;
                         }()},
                        {"stored", store_->Count()},
                        {"published", published_.load()},
                        {"dropped", store_->Dropped()},
                        {"readers", readers}}
      .dump();
}

std::string Service::MetricsText() {
  std::string out;
  std::size_t online = 0;
  const auto readers = Readers();
  for (auto& reader : readers) online += reader->Online() ? 1 : 0;
  out += "# HELP vorlexd_readers Readers configured.\n# TYPE vorlexd_readers gauge\nvorlexd_readers " +
         std::to_string(readers.size()) + "\n";
  out +=
      "# HELP vorlexd_readers_online Readers that answer.\n# TYPE vorlexd_readers_online "
      "gauge\nvorlexd_readers_online " +
      std::to_string(online) + "\n";
  out +=
      "# HELP vorlexd_events_published_total Events the broker acknowledged.\n# TYPE "
      "vorlexd_events_published_total counter\n"
      "vorlexd_events_published_total " +
      std::to_string(published_.load()) + "\n";
  out +=
      "# HELP vorlexd_events_stored Events waiting for the broker's acknowledgement.\n# TYPE "
      "vorlexd_events_stored gauge\n"
      "vorlexd_events_stored " +
      std::to_string(store_->Count()) + "\n";
  out +=
      "# HELP vorlexd_events_dropped_total Events lost to the store's bound.\n# TYPE "
      "vorlexd_events_dropped_total counter\n"
      "vorlexd_events_dropped_total " +
      std::to_string(store_->Dropped()) + "\n";
  std::lock_guard lock(metrics_mutex_);
  out +=
      "# HELP vorlexd_command_seconds Time from a command's arrival to its reply.\n# TYPE "
      "vorlexd_command_seconds histogram\n";
  for (std::size_t i = 0; i < std::size(kLatencyBuckets); ++i) {
    char le[32];
    std::snprintf(le, sizeof le, "%g", kLatencyBuckets[i]);
    out += std::string("vorlexd_command_seconds_bucket{le=\"") + le + "\"} " +
           std::to_string(command_buckets_[i]) + "\n";
  }
  out += "vorlexd_command_seconds_bucket{le=\"+Inf\"} " + std::to_string(commands_) + "\n";
  out += "vorlexd_command_seconds_sum " + std::to_string(command_seconds_) + "\n";
  out += "vorlexd_command_seconds_count " + std::to_string(commands_) + "\n";
  return out;
}

void Service::Stop() {
  if (!publisher_.joinable()) return;
  for (auto& reader : Readers()) reader->Stop();
  {
    std::lock_guard lock(publish_mutex_);
    stopping_ = true;
  }
  publish_wake_.notify_all();
  publisher_.join();
  http_.reset();
  broker_->Stop("vorlex/" + config_.site + "/service", nlohmann::json{{"state", "offline"}}.dump());
}

std::string Service::NextId(const std::string& reader) {
  std::lock_guard lock(sequence_mutex_);
  return reader + "/" + std::to_string(epoch_) + "/" + std::to_string(++sequences_[reader]);
}

void Service::Emit(const std::string& reader, const char* event, const nlohmann::json& card) {
  const nlohmann::json message = {
      {"id", NextId(reader)}, {"event", event}, {"time", NowText()}, {"card", card}};
  if (!store_->Append(reader, Topic(reader, "events"), message.dump())) {
    Log("reader " + reader + ": the store refused an event (disk full?)");
    return;
  }
  feed_.Publish(FeedLine("card", {{"reader", reader}, {"event", message}}));
  publish_wake_.notify_all();
}

void Service::PublishStatus(const ReaderRunner& reader) {
  // Retained: a subscriber that comes later learns the state at once. One that is not sent now
  // (broker away) is sent on the next connect.
  const nlohmann::json status = reader.Status();
  broker_->Publish(Topic(reader.config().name, "status"), status.dump(), true);
  feed_.Publish(FeedLine("status", {{"reader", reader.config().name}, {"status", status}}));
}

void Service::Reply(const Request& to, const nlohmann::json& reply) {
  if (!broker_->Reply(to, reply.dump())) Log("a reply could not be sent to " + to.response_topic);
}

void Service::OnConnected() {
  Log("connected to the broker");
  broker_->Subscribe("vorlex/" + config_.site + "/readers/+/commands");
  broker_->Publish("vorlex/" + config_.site + "/service", ServiceMessage("online"), true);
  for (auto& reader : Readers()) PublishStatus(*reader);
  {
    std::lock_guard lock(publish_mutex_);
    connected_ = true;
    ++generation_;
  }
  publish_wake_.notify_all();
}

void Service::OnAcknowledged(int mid) {
  std::int64_t seq = 0;
  {
    std::lock_guard lock(publish_mutex_);
    const auto it = in_flight_.find(mid);
    if (it == in_flight_.end()) return;  // a status, a reply, or a message of an earlier connection
    seq = it->second;
    in_flight_.erase(it);
  }
  store_->Remove(seq);
  ++published_;
  publish_wake_.notify_all();
}

void Service::Publisher() {
  std::uint64_t generation = 0;
  std::int64_t last_sent = 0;  // the store's seq of the last event handed to the broker
  std::unique_lock lock(publish_mutex_);
  for (;;) {
    if (stopping_) return;
    if (!connected_) {
      publish_wake_.wait(lock);
      continue;
    }
    if (generation != generation_) {
      // A new connection: what was in flight on the old one is published again, from the oldest
      // event stored, in order (a subscriber may see some twice, always with the same id).
      generation = generation_;
      in_flight_.clear();
      last_sent = 0;
    }
    if (in_flight_.size() >= kWindow) {
      publish_wake_.wait(lock);
      continue;
    }
    lock.unlock();
    const std::vector<StoredEvent> batch = store_->After(last_sent, static_cast<int>(kWindow));
    lock.lock();
    if (generation != generation_) continue;
    if (batch.empty()) {
      publish_wake_.wait_for(lock, std::chrono::milliseconds(200));
      continue;
    }
    for (const StoredEvent& e : batch) {
      if (in_flight_.size() >= kWindow || !connected_) break;
      int mid = 0;
      // Under the lock: an acknowledgement cannot come before its mid is recorded.
      if (!broker_->Publish(e.topic, e.payload, false, &mid)) break;
      in_flight_[mid] = e.seq;
      last_sent = e.seq;
    }
  }
}

void Service::OnRequest(const Request& request) {
  if (request.response_topic.empty()) {
    Log("a request on " + request.topic + " without a response topic was dropped");
    return;
  }
  const auto error = [&](const char* what, const std::string& text) {
    Reply(request, {{"ok", false}, {"error", what}, {"text", text}});
  };
  const std::string prefix = "vorlex/" + config_.site + "/readers/", suffix = "/commands";
  if (request.topic.size() <= prefix.size() + suffix.size() || request.topic.rfind(prefix, 0) != 0) return;
  const std::string name =
      request.topic.substr(prefix.size(), request.topic.size() - prefix.size() - suffix.size());
  if (request.payload.size() > kMaxRequestBytes) return error("too-large", "a request is at most 64 KiB");
  std::shared_ptr<ReaderRunner> reader;
  {
    std::lock_guard lock(readers_mutex_);
    const auto it = readers_.find(name);
    if (it != readers_.end()) reader = it->second;
  }
  if (!reader) return error("unknown-reader", "no reader of that name");
  const nlohmann::json body = nlohmann::json::parse(request.payload, nullptr, false);
  if (body.is_discarded()) return error("bad-request", "the payload is not JSON");
  nlohmann::json refusal;
  if (!reader->Queue(request, refusal)) Reply(request, refusal);
}

}  // namespace vorlexd
