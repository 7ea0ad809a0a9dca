#include "desfire/secure_command.h"

#include <cstring>

#include "common/constant_time.h"
#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "desfire/ev2_channel.h"
#include "desfire/ev2_command.h"
#include "desfire/secure_messaging.h"

namespace vorlex::desfire {

namespace {

// Room for what protects the data: a MAC, a CRC and a block of padding, with some to spare.
constexpr size_t kProtection = 32;

size_t Plus(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

}  // namespace

bool CommModeAllowed(const CardSession& s, int mode) {
  if (mode != kCommPlain && mode != kCommMaced && mode != kCommEnciphered) return false;
  return mode == kCommPlain || s.kind != SessionKind::kNone;
}

int SendEnciphered(Native& native, uint8_t command, const uint8_t* clear, size_t clear_n, const uint8_t* data,
                   size_t n, const uint8_t* tail, size_t tail_n, bool answer_mac, bool carries_key) {
  if (!native.usable()) return RESULT_BAD_PARAM;
  CardSession& s = native.session();
  if (s.ev2()) {
    common::SecretBytes all(n + tail_n);
    all.Append(data, n);
    all.Append(tail, tail_n);
    return Ev2SendEnciphered(native, command, clear, clear_n, all.data(), all.size(), answer_mac,
                             carries_key);
  }
  common::SecretBytes head(1 + clear_n);
  head.Append(command);
  head.Append(clear, clear_n);
  common::SecretBytes body(clear_n + n + tail_n + kProtection);
  body.Append(clear, clear_n);
  uint8_t cryptogram[kBlockSize] = {};
  if (n + tail_n + kProtection > sizeof cryptogram) return RESULT_BAD_PARAM;
  const size_t c = Ev1EncipherCommand(s, head.data(), head.size(), data, n, tail, tail_n, cryptogram);
  body.Append(cryptogram, c);
  common::Wipe(cryptogram, sizeof cryptogram);
  common::SecretBytes joined(kBlockSize);
  const int r = native.Transact(command, body.data(), body.size(), joined, nullptr, {},
                                carries_key ? clear_n : Native::kNoSecret);
  if (native.failed() || r != kDone) return r;
  if (!answer_mac) {
    s.End();
    return r;
  }
  if (!Ev1CheckAnswerMac(s, joined.data(), joined.size())) return native.BrokenIntegrity();
  return r;
}

int SecureWrite(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
                size_t n, int mode) {
  if (!native.usable()) return RESULT_BAD_PARAM;
  CardSession& s = native.session();
  if (s.ev2()) return Ev2Write(native, command, header, header_n, data, n, mode);
  const bool ev1 = s.ev1();
  // The command as the CMAC sees it: command byte, header, data.
  common::SecretBytes msg(Plus(1 + header_n, n));
  msg.Append(command);
  msg.Append(header, header_n);
  msg.Append(data, n);
  common::SecretBytes body(Plus(header_n + n, kProtection));
  body.Append(header, header_n);
  if (mode == kCommEnciphered) {
    common::SecretBytes room(Plus(n, kProtection));
    room.Resize(Plus(n, kProtection));
    const size_t c = ev1 ? Ev1EncipherCommand(s, msg.data(), 1 + header_n, data, n, nullptr, 0, room.data())
                         : LegacyEncipher(s.legacy_key, data, n, room.data());
    body.Append(room.data(), c);
  } else {
    body.Append(data, n);
    uint8_t mac[kEv1MacSize] = {};
    if (ev1) Ev1MacCommand(s, msg.data(), msg.size(), mac);
    if (mode == kCommMaced) {
      if (!ev1) LegacyMac(s.legacy_key, data, n, mac);
      body.Append(mac, ev1 ? kEv1MacSize : kLegacyMacSize);
    }
  }
  common::SecretBytes joined(kBlockSize);
  const int r = native.Transact(command, body.data(), body.size(), joined);
  if (native.failed() || r != kDone || !ev1) return r;
  if (!Ev1CheckAnswerMac(s, joined.data(), joined.size())) return native.BrokenIntegrity();
  return r;
}

int SecureRead(Native& native, uint8_t command, const uint8_t* header, size_t header_n, int mode,
               long expected, uint8_t* out, size_t out_size, size_t* out_n) {
  if (!native.usable()) return RESULT_BAD_PARAM;
  CardSession& s = native.session();
  if (s.ev2()) return Ev2Read(native, command, header, header_n, mode, expected, out, out_size, out_n);
  if (s.ev1()) {
    common::SecretBytes msg(1 + header_n);
    msg.Append(command);
    msg.Append(header, header_n);
    Ev1MacCommand(s, msg.data(), msg.size(), nullptr);
  }
  common::SecretBytes joined(Plus(out_size, kProtection));
  const int r = native.Transact(command, header, header_n, joined);
  if (native.failed() || r != kDone) return r;
  size_t n = joined.size();
  bool sound = true;
  if (s.ev1()) {
    if (mode == kCommEnciphered) {
      sound = Ev1DecipherAnswer(s, joined.data(), joined.size(), expected, &n);
    } else {
      sound = Ev1CheckAnswerMac(s, joined.data(), joined.size());
      n = sound ? joined.size() - kEv1MacSize : 0;
    }
  } else if (s.kind == SessionKind::kLegacy && mode == kCommEnciphered) {
    sound = LegacyDecipher(s.legacy_key, joined.data(), joined.size(), expected, &n);
  } else if (s.kind == SessionKind::kLegacy && mode == kCommMaced) {
    sound = joined.size() >= kLegacyMacSize;
    if (sound) {
      n = joined.size() - kLegacyMacSize;
      uint8_t mac[kLegacyMacSize];
      LegacyMac(s.legacy_key, joined.data(), n, mac);
      sound = common::ConstantTimeEqual(mac, joined.data() + n, kLegacyMacSize);
      common::Wipe(mac);
    }
  }
  if (!sound) return native.BrokenIntegrity();
  // A read of a given length that brings other than that many bytes lost some on the way (a frame
  // cut to fit the reader's answer): never a short success.
  if (n > out_size || (expected >= 0 && n != static_cast<size_t>(expected)))
    return native.Refuse(RESULT_BAD_RESPONSE);
  if (n > 0) std::memcpy(out, joined.data(), n);
  *out_n = n;
  return r;
}

int ReadFramedRecords(Native& native, uint8_t command, ChainRule rule, uint8_t* out, size_t out_size,
                      size_t* out_n) {
  if (!native.usable()) return RESULT_BAD_PARAM;
  CardSession& s = native.session();
  const bool ev2 = s.ev2();
  if (s.ev1()) Ev1MacCommand(s, &command, 1, nullptr);
  common::SecretBytes joined(Plus(out_size, kProtection));
  std::vector<size_t> frames;
  const int r = ev2 ? Ev2Transact(native, command, nullptr, 0, nullptr, 0, kCommMaced, joined, &frames, rule)
                    : native.Transact(command, nullptr, 0, joined, &frames, rule);
  if (native.failed() || r != kDone) return r;
  if (s.chained()) {
    const bool sound = ev2 ? s.ev2_channel->CheckAnswerMac(kDone, joined.data(), joined.size())
                           : Ev1CheckAnswerMac(s, joined.data(), joined.size());
    if (!sound) return native.BrokenIntegrity();
    // The CMAC closes the last record's frame.
    size_t mac = kEv1MacSize;
    while (mac > 0 && !frames.empty()) {
      const size_t cut = frames.back() < mac ? frames.back() : mac;
      frames.back() -= cut;
      mac -= cut;
      if (frames.back() == 0) frames.pop_back();
    }
  }
  size_t total = 0;
  // A frame without data (an empty list) holds no record.
  for (size_t f : frames) {
    if (f > 0xFF) return native.Refuse(RESULT_BAD_RESPONSE);
    if (f > 0) total += 1 + f;
  }
  if (total > out_size) return native.Refuse(RESULT_BAD_RESPONSE);
  size_t at = 0, from = 0;
  for (size_t f : frames) {
    if (f == 0) continue;
    out[at++] = static_cast<uint8_t>(f);
    std::memcpy(out + at, joined.data() + from, f);
    at += f;
    from += f;
  }
  *out_n = total;
  return r;
}

}  // namespace vorlex::desfire
