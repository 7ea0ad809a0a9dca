#include "service.h"

#include "card_json.h"
#include "log.h"
#include "vorlex.h"

namespace vorlexd {

namespace {

constexpr std::size_t kWindow = 64;                  // events published and not yet acknowledged
constexpr std::size_t kMaxRequestBytes = 64 * 1024;  // a larger request is refused unread

std::string Version() {
  return std::to_string(VORLEX_VERSION_MAJOR) + "." + std::to_string(VORLEX_VERSION_MINOR) + "." +
         std::to_string(VORLEX_VERSION_PATCH);
}

}  // namespace

Service::Service(Config config, KeyStore keys, std::string password)
    : config_(std::move(config)), keys_(std::move(keys)) {
  store_ = std::make_unique<Store>(config_.store_path, config_.store_max_bytes,
                                   [this](const std::string& reader, std::int64_t dropped) {
                                     const nlohmann::json event = {{"id", NextId(reader)},
                                                                   {"event", "overflow"},
                                                                   {"time", NowText()},
                                                                   {"dropped", dropped}};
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
                                     nlohmann::json{{"state", "offline"}}.dump(), std::move(password), std::move(handlers));
  for (const ReaderConfig& r : config_.readers) readers_[r.name] = std::make_unique<ReaderRunner>(*this, r);
}

Service::~Service() { Stop(); }

std::string Service::Topic(const std::string& reader, const char* what) const {
  return "vorlex/" + config_.site + "/readers/" + reader + "/" + what;
}

std::string Service::ServiceMessage(const char* state) const {
  return nlohmann::json{{"state", state}, {"version", Version()}, {"readers", readers_.size()}}.dump();
}

void Service::Start() {
  Log("epoch " + std::to_string(epoch_) + ", " + std::to_string(store_->Count()) + " events stored, " +
      std::to_string(readers_.size()) + " readers");
  publisher_ = std::thread([this] { Publisher(); });
  broker_->Start();
  for (auto& [name, reader] : readers_) reader->Start();
}

void Service::Stop() {
  if (!publisher_.joinable()) return;
  for (auto& [name, reader] : readers_) reader->Stop();
  {
    std::lock_guard lock(publish_mutex_);
    stopping_ = true;
  }
  publish_wake_.notify_all();
  publisher_.join();
  broker_->Stop("vorlex/" + config_.site + "/service", nlohmann::json{{"state", "offline"}}.dump());
}

std::string Service::NextId(const std::string& reader) {
  std::lock_guard lock(sequence_mutex_);
  return reader + "/" + std::to_string(epoch_) + "/" + std::to_string(++sequences_[reader]);
}

void Service::Emit(const std::string& reader, const char* event, const nlohmann::json& card) {
  const nlohmann::json message = {{"id", NextId(reader)}, {"event", event}, {"time", NowText()}, {"card", card}};
  if (!store_->Append(reader, Topic(reader, "events"), message.dump())) {
    Log("reader " + reader + ": the store refused an event (disk full?)");
    return;
  }
  publish_wake_.notify_all();
}

void Service::PublishStatus(const ReaderRunner& reader) {
  // Retained: a subscriber that comes later learns the state at once. One that is not sent now
  // (broker away) is sent on the next connect.
  broker_->Publish(Topic(reader.config().name, "status"), reader.Status().dump(), true);
}

void Service::Reply(const Request& to, const nlohmann::json& reply) {
  if (!broker_->Reply(to, reply.dump())) Log("a reply could not be sent to " + to.response_topic);
}

void Service::OnConnected() {
  Log("connected to the broker");
  broker_->Subscribe("vorlex/" + config_.site + "/readers/+/commands");
  broker_->Publish("vorlex/" + config_.site + "/service", ServiceMessage("online"), true);
  for (auto& [name, reader] : readers_) PublishStatus(*reader);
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
  const std::string name = request.topic.substr(prefix.size(), request.topic.size() - prefix.size() - suffix.size());
  if (request.payload.size() > kMaxRequestBytes) return error("too-large", "a request is at most 64 KiB");
  const auto it = readers_.find(name);
  if (it == readers_.end()) return error("unknown-reader", "no reader of that name");
  const nlohmann::json body = nlohmann::json::parse(request.payload, nullptr, false);
  if (body.is_discarded()) return error("bad-request", "the payload is not JSON");
  nlohmann::json refusal;
  if (!it->second->Queue(request, refusal)) Reply(request, refusal);
}

}  // namespace vorlexd
