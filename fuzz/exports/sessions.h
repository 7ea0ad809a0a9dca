// Sessions of every family against the emulator's reader model: the calls an application makes,
// with their arguments, one session per card kind. The corpus generator records them with the
// model's answers; the hostile-reader suite runs them against a hostile reader.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "script.h"

namespace vorlex::fuzz {

struct Step {
  std::string name;
  std::vector<Bytes> slots;  // as EncodeCall takes them
};

struct Session {
  std::string file;
  bool network;
  nlohmann::json deck;  // null: the emulator's default deck
  std::vector<Step> steps;
};

std::vector<Session> Sessions();

// Serves a session's planned calls and records every byte the harness takes, so that the record
// is exactly the input that replays the session (answers are appended by the answerer).
class PlannedSource final : public Source {
 public:
  PlannedSource(const Session& session);
  uint8_t Byte() override {
    const uint8_t b = at_ < segment_.size() ? segment_[at_++] : 0;
    out.push_back(b);
    return b;
  }
  bool exhausted() const override { return next_ >= calls_.size(); }
  bool NextCall(uint8_t* index) override {
    if (next_ >= calls_.size()) return false;
    segment_ = calls_[next_++];
    at_ = 0;
    *index = Byte();
    return true;
  }
  Bytes out;

 private:
  std::vector<Bytes> calls_;
  size_t next_ = 0;
  Bytes segment_;
  size_t at_ = 0;
};

}  // namespace vorlex::fuzz
