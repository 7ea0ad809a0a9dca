/*
 * Routes each request under one lock: a foreign address gets silence, the control command is
 * answered here, and anything else goes to the family of the current mode. Control changes the
 * shared ReaderState, which in turn decides how later requests are routed. Switching the field off
 * or choosing a mode also tells the families to drop their session state.
 */
#include "core/reader.h"

#include <algorithm>

#include "core/status.h"

namespace vorlex::sim {
namespace {

constexpr uint8_t kControlCommand = 0x00;
constexpr uint8_t kBroadcast = 0xFF;

// Reader-control state bytes.
enum : uint8_t {
  kInfo = 0x00,
  kRfOff = 0x01,
  kRfOn = 0x02,
  kAddress = 0x03,
  kScanTime = 0x04,
  kTo14443A = 0x05,
  kTo15693 = 0x06,
  kLed = 0x07,
  kBeep = 0x08,
  kTo14443B = 0x09,
  kToIcodeUid = 0x0A,
  kToStandby = 0x0C,
  kTo18000_3M3 = 0x0D,
};

Answer Status(uint8_t status) { return Answer{status, {}}; }

}  // namespace

// A replaced family is destroyed here, so pointers got earlier from family() for that mode dangle.
void Reader::AddFamily(std::unique_ptr<Family> family) {
  const Mode mode = family->mode();
  families_[mode] = std::move(family);
}

Family* Reader::family(Mode mode) {
  auto it = families_.find(mode);
  return it == families_.end() ? nullptr : it->second.get();
}

// Drops the reply address. After an address change state() already holds the new one, so a caller
// that frames the answer needs Respond.
std::vector<Answer> Reader::Handle(const Request& req) { return Respond(req).frames; }

Reader::Reply Reader::Respond(const Request& req) {
  // Held through Control and the family's Handle, so neither may call back into Respond:
  // std::mutex is not recursive.
  std::lock_guard lock(mutex_);
  // The address is copied before Control runs, so a change from 0 to 5 is still acknowledged from
  // 0.
  Reply reply{state_.address, {}};
  if (req.address != state_.address && req.address != kBroadcast) return reply;
  if (req.command == kControlCommand) {
    reply.frames.push_back(Control(req));
    return reply;
  }
  Family* f = family(state_.mode);
  if (f == nullptr)
    reply.frames.push_back(Status(status::kNotInMode));
  else if (!state_.rf_on)
    reply.frames.push_back(Status(status::kRfOff));
  else
    reply.frames = f->Handle(req, state_);
  return reply;
}

// A case that breaks out of the switch had the wrong data length and ends in kBadParameter; an
// unlisted state byte gets kUnknownCommand.
Answer Reader::Control(const Request& req) {
  const size_t n = req.data.size();
  auto expect = [&](size_t len) { return n == len; };
  switch (req.state) {
    case kInfo: {
      if (!expect(0)) break;
      const ReaderState& s = state_;
      // With default settings the eight bytes are 02 01 01 00 76 1F 00 0A.
      return Answer{status::kOk,
                    {static_cast<uint8_t>(s.info_word1 & 0xFF), static_cast<uint8_t>(s.info_word1 >> 8),
                     s.info_extra[0], s.info_extra[1], s.info_byte, static_cast<uint8_t>(s.info_word2 & 0xFF),
                     static_cast<uint8_t>(s.info_word2 >> 8), s.scan_time}};
    }
    case kRfOff:
      if (!expect(0)) break;
      state_.rf_on = false;
      ResetField();
      return Status(status::kOk);
    case kRfOn:
      if (!expect(0)) break;
      state_.rf_on = true;
      return Status(status::kOk);
    case kAddress:
      // 0xFF is the broadcast address: a reader that took it could no longer be told apart.
      if (!expect(1)) break;
      if (req.data[0] == kBroadcast) return Status(status::kBadParameter);
      state_.address = req.data[0];
      return Status(status::kOk);
    case kScanTime:
      if (!expect(1)) break;
      state_.scan_time = req.data[0];
      return Status(status::kOk);
    case kLed:
    case kBeep: {
      if (!expect(3)) break;
      auto& pattern = req.state == kLed ? state_.led : state_.beep;
      // The length check above keeps this copy within the three-byte pattern.
      std::copy(req.data.begin(), req.data.end(), pattern.begin());
      return Status(status::kOk);
    }
    case kTo14443A:
    case kTo15693:
    case kTo14443B:
    case kToIcodeUid:
    case kToStandby:
    case kTo18000_3M3: {
      if (!expect(0)) break;
      static constexpr std::pair<uint8_t, Mode> kModes[] = {
          {kTo14443A, Mode::Iso14443A},  {kTo15693, Mode::Iso15693},  {kTo14443B, Mode::Iso14443B},
          {kToIcodeUid, Mode::IcodeUid}, {kToStandby, Mode::Standby}, {kTo18000_3M3, Mode::Iso18000_3M3}};
      for (const auto& [state, mode] : kModes)
        if (state == req.state) SwitchMode(mode);
      return Status(status::kOk);
    }
    default:
      return Status(status::kUnknownCommand);
  }
  return Status(status::kBadParameter);
}

void Reader::SwitchMode(Mode mode) {
  // Even a switch to the mode already set restarts the protocol, as the field is re-tuned.
  state_.mode = mode;
  ResetField();
}

void Reader::ResetField() {
  // Covers the families of inactive modes too, so each one is reset on every switch.
  for (auto& [mode, f] : families_) f->FieldReset();
}

}  // namespace vorlex::sim
