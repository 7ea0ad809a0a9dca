#include "desfire/ev2_command.h"

#include <cstring>

#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "desfire/ev2_channel.h"
#include "desfire/secure_command.h"

namespace vorlex::desfire {

namespace {

constexpr uint8_t kChangeKey = 0xC4;
// A block of padding and a MAC, with room to spare.
constexpr size_t kProtection = 32;

size_t Plus(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

}  // namespace

int Ev2Transact(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
                size_t n, int mode, common::SecretBytes& joined, std::vector<size_t>* frames, ChainRule rule,
                bool carries_key) {
  if (!native.usable()) return RESULT_BAD_PARAM;
  Ev2Channel& channel = *native.session().ev2_channel;
  if (channel.exhausted()) return native.BrokenIntegrity();
  common::SecretBytes body(Plus(header_n + n, kProtection));
  body.Append(header, header_n);
  if (mode == kCommEnciphered) {
    if (!body.Resize(Plus(header_n + n, kEv2Block))) return native.Refuse(RESULT_BAD_PARAM);
    if (n > 0) std::memcpy(body.data() + header_n, data, n);
    body.Resize(header_n + channel.EncipherCommand(body.data() + header_n, n, body.data() + header_n));
  } else if (!body.Append(data, n)) {
    return native.Refuse(RESULT_BAD_PARAM);
  }
  if (mode != kCommPlain) {
    uint8_t mac[kEv2MacSize];
    channel.CommandMac(command, header, header_n, body.data() + header_n, body.size() - header_n, mac);
    body.Append(mac, sizeof mac);
    common::Wipe(mac);
  }
  const int r = native.Transact(command, body.data(), body.size(), joined, frames, rule,
                                carries_key ? header_n : Native::kNoSecret);
  // A failed exchange or another status has ended the session (and the channel with it).
  if (native.failed() || r != kDone) return r;
  channel.Advance();
  return r;
}

int Ev2SendEnciphered(Native& native, uint8_t command, const uint8_t* clear, size_t clear_n,
                      const uint8_t* data, size_t n, bool answer_mac, bool carries_key) {
  common::SecretBytes joined(kBlockSize);
  const int r = Ev2Transact(native, command, clear, clear_n, data, n, kCommEnciphered, joined, nullptr, {},
                            carries_key);
  if (native.failed() || r != kDone) return r;
  CardSession& s = native.session();
  if (!answer_mac) {
    s.End();
    return r;
  }
  if (!s.ev2_channel->CheckAnswerMac(kDone, joined.data(), joined.size())) return native.BrokenIntegrity();
  return r;
}

int Ev2Write(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
             size_t n, int mode) {
  common::SecretBytes joined(kBlockSize);
  const int r = Ev2Transact(native, command, header, header_n, data, n, mode, joined);
  if (native.failed() || r != kDone || mode == kCommPlain) return r;
  if (!native.session().ev2_channel->CheckAnswerMac(kDone, joined.data(), joined.size()))
    return native.BrokenIntegrity();
  return r;
}

int Ev2Read(Native& native, uint8_t command, const uint8_t* header, size_t header_n, int mode, long expected,
            uint8_t* out, size_t out_size, size_t* out_n) {
  common::SecretBytes joined(Plus(out_size, kProtection));
  // The mode is the answer's: the command itself carries no data to encipher, only its MAC.
  const int r = Ev2Transact(native, command, header, header_n, nullptr, 0,
                            mode == kCommPlain ? kCommPlain : kCommMaced, joined);
  if (native.failed() || r != kDone) return r;
  const Ev2Channel& channel = *native.session().ev2_channel;
  size_t n = joined.size();
  if (mode != kCommPlain) {
    if (!channel.CheckAnswerMac(kDone, joined.data(), joined.size())) return native.BrokenIntegrity();
    n -= kEv2MacSize;
    if (mode == kCommEnciphered && !channel.DecipherAnswer(joined.data(), n, &n))
      return native.BrokenIntegrity();
  }
  // Data of another length than the command fixes are no sound answer either.
  if (expected >= 0 && n != static_cast<size_t>(expected)) return native.BrokenIntegrity();
  if (n > out_size) return native.Refuse(RESULT_BAD_RESPONSE);
  if (n > 0) std::memcpy(out, joined.data(), n);
  *out_n = n;
  return r;
}

int Ev2ChangeKey(Native& native, uint8_t key_no_byte, bool key_in_use, const uint8_t* new_key,
                 const uint8_t* old_key, uint8_t version) {
  uint8_t data[21];
  const size_t n = Ev2ChangeKeyData(key_in_use, new_key, old_key, version, data);
  const int r = Ev2SendEnciphered(native, kChangeKey, &key_no_byte, 1, data, n, !key_in_use, true);
  common::Wipe(data);
  return r;
}

}  // namespace vorlex::desfire
