#include <cstdio>
#include <cstdlib>

#include "card_json.h"
#include "log.h"
#include "service.h"
#include "vorlex.h"

namespace vorlexd {

namespace {
constexpr std::size_t kMaxQueuedCommands = 32;
constexpr int kBackoffMs[] = {1000, 2000, 4000, 8000, 16000, 30000};
}  // namespace

ReaderRunner::ReaderRunner(Service& service, ReaderConfig config)
    : service_(service), config_(std::move(config)), since_(NowText()) {
  link_.port = config_.PortIndex();
  link_.address = 0xFF;
}

ReaderRunner::~ReaderRunner() { Stop(); }

void ReaderRunner::Start() {
  runner_ = std::thread([this] { Run(); });
  worker_ = std::thread([this] { RunCommands(); });
}

void ReaderRunner::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !runner_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (runner_.joinable()) runner_.join();
  if (worker_.joinable()) worker_.join();
}

bool ReaderRunner::Wait(int ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  return !stopping_;
}

bool ReaderRunner::Open() {
  unsigned char adr = 0;
  int handle = -1, r;
  if (config_.kind == ReaderConfig::Kind::kTcp) {
    r = OpenNetPort(config_.port, config_.host.c_str(), &adr, &handle);
  } else {
    if (config_.kind == ReaderConfig::Kind::kDevice)
      ::setenv(("VORLEX_COM" + std::to_string(config_.com)).c_str(), config_.device.c_str(), 1);
    r = OpenComPort(config_.com, &adr, &handle);
  }
  if (r != RESULT_OK) return false;
  link_.address = adr;
  return true;
}

void ReaderRunner::Close() {
  if (config_.kind == ReaderConfig::Kind::kTcp)
    CloseNetPort(config_.port);
  else
    CloseSpecComPort(config_.com);
}

void ReaderRunner::SetState(const char* state) {
  {
    std::lock_guard lock(mutex_);
    if (state_ == state) return;
    state_ = state;
    since_ = NowText();
  }
  Log("reader " + config_.name + ": " + state);
  service_.PublishStatus(*this);
}

nlohmann::json ReaderRunner::Status() const {
  std::lock_guard lock(mutex_);
  return {{"state", state_}, {"since", since_}, {"connection", config_.Connection()}, {"info", info_}};
}

bool ReaderRunner::Online() const {
  std::lock_guard lock(mutex_);
  return state_ == "online";
}

void ReaderRunner::Run() {
  // Until the first open succeeds the service retries itself; from then on the monitor reopens a
  // lost reader on its own thread.
  for (int attempt = 0;; ++attempt) {
    if (Open()) break;
    const int ms =
        kBackoffMs[std::min<std::size_t>(static_cast<std::size_t>(attempt), std::size(kBackoffMs) - 1)];
    if (!Wait(ms)) {
      SetState("stopped");
      return;
    }
  }
  nlohmann::json info = nlohmann::json::object();
  try {
    info = ReaderInfo(link_);
  } catch (const CommandError&) {
  }
  {
    std::lock_guard lock(mutex_);
    info_ = info;
  }
  const int r =
      StartCardMonitor(link_.port, config_.families, config_.interval_ms, config_.misses, OnEvent, this);
  if (r == RESULT_OK) {
    {
      std::lock_guard lock(mutex_);
      monitoring_ = true;
    }
    SetState("online");
  } else {
    Log("reader " + config_.name + ": the card monitor did not start: " + GetResultText(r));
  }
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_; });
  }
  StopCardMonitor(link_.port);
  Close();
  SetState("stopped");
}

void VORLEX_CALL ReaderRunner::OnEvent(const VorlexCardEvent* e, void* self) {
  auto& r = *static_cast<ReaderRunner*>(self);
  try {
    switch (e->Kind) {
      case VORLEX_EVENT_ARRIVED: {
        nlohmann::json card = CardObject(*e);
        r.present_[CardKey(*e)] = card;
        r.service_.Emit(r.config_.name, "arrived", card);
        break;
      }
      case VORLEX_EVENT_LEFT: {
        // A departure names the card as its arrival did.
        const auto it = r.present_.find(CardKey(*e));
        const nlohmann::json card = it != r.present_.end() ? it->second : CardObject(*e);
        if (it != r.present_.end()) r.present_.erase(it);
        r.service_.Emit(r.config_.name, "left", card);
        break;
      }
      case VORLEX_EVENT_READER_LOST:
        r.SetState("lost");
        break;
      case VORLEX_EVENT_READER_BACK:
        r.SetState("online");
        break;
      default:
        break;
    }
  } catch (const std::exception& ex) {
    Log("reader " + r.config_.name + ": event not handled: " + ex.what());
  }
}

bool ReaderRunner::Queue(const Request& request, nlohmann::json& refusal) {
  std::lock_guard lock(mutex_);
  if (state_ != "online") {
    refusal = {{"ok", false},
               {"error", "reader-" + state_},
               {"text", "the reader is " + state_},
               {"status", state_}};
    return false;
  }
  if (commands_.size() >= kMaxQueuedCommands) {
    refusal = {{"ok", false}, {"error", "busy"}, {"text", "too many commands wait for this reader"}};
    return false;
  }
  commands_.push_back(request);
  wake_.notify_all();
  return true;
}

void ReaderRunner::RunCommands() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
      if (commands_.empty()) return;  // stopping
      request = std::move(commands_.front());
      commands_.pop_front();
      if (stopping_ || state_ != "online") {
        lock.unlock();
        service_.Reply(request,
                       {{"ok", false}, {"error", "reader-" + state_}, {"text", "the reader is " + state_}});
        continue;
      }
    }
    const auto started = std::chrono::steady_clock::now();
    nlohmann::json reply;
    try {
      const nlohmann::json body = nlohmann::json::parse(request.payload);
      reply = RunCommand(link_, body, service_.keys());
    } catch (const CommandError& e) {
      reply = ErrorReply(e);
    } catch (const nlohmann::json::exception&) {
      reply = ErrorReply(CommandError("bad-request", "the payload is not JSON"));
    }
    // Counted before the reply goes: whoever has the reply finds the command in the metrics.
    service_.RecordCommand(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    service_.Reply(request, reply);
  }
}

}  // namespace vorlexd
