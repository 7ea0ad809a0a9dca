// The shape every reader command shares: build a request, run the exchange under the connection's
// lock, test the CRC, then apply the family's status rule (0 -> copy out; family error status -> ErrorCode;
// anything else -> passed through). Each export is a few lines on top of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/wipe.h"
#include "link/secret_mask.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::link {

// The command and state bytes and the data of one request frame; the exchange adds length,
// address and CRC. Holds at most the 250 data bytes a frame can carry.
class Request {
 public:
  static constexpr size_t kMaxData = kTxFrameSize - 6;

  Request(int command, int state) : command_(Low8(command)), state_(Low8(state)) {}
  // A request may carry a key (a sector trailer's shows only in the frame's layout) or card data:
  // every copy is wiped as it goes.
  ~Request() { common::Wipe(data_, size_ < kMaxData ? size_ : kMaxData); }
  Request(const Request&) = default;
  Request& operator=(const Request&) = default;

  Request& Byte(int value) {
    if (size_ < kMaxData)
      data_[size_] = Low8(value);
    else
      overflow_ = true;
    ++size_;
    return *this;
  }
  Request& Bytes(const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(bytes[i]);
    return *this;
  }
  // The n bytes, of which those `secret` marks (positions counted from bytes[0]) are key material:
  // kept out of the trace log, and wiped from TxFrame once sent.
  Request& Bytes(const unsigned char* bytes, size_t n, const SecretMask& secret) {
    secret_ |= secret.Shifted(size_);
    return Bytes(bytes, n);
  }
  // A value least significant byte first.
  Request& LittleEndian(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) Byte(static_cast<int>((value >> (8 * i)) & 0xFF));
    return *this;
  }

  uint8_t command() const { return command_; }
  uint8_t state() const { return state_; }
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  bool fits() const { return !overflow_; }
  // The key bytes the builder marked, by position in data().
  const SecretMask& secret() const { return secret_; }

  static uint8_t Low8(int v) { return static_cast<uint8_t>(v & 0xFF); }

 private:
  uint8_t command_, state_;
  unsigned char data_[kMaxData] = {};
  size_t size_ = 0;
  bool overflow_ = false;
  SecretMask secret_;
};

// The answer frame as it lies in RxFrame. Positions are the frame's own: 0 length, 1 address,
// 2 status, 3.. payload.
struct Reply {
  const unsigned char* frame = nullptr;
  int length = 0;              // RxLen: the whole frame with its CRC bytes
  Context* context = nullptr;  // the connection it came on, locked while the command runs

  uint8_t status() const { return frame[2]; }
  const unsigned char* at(int position) const { return frame + position; }
  uint8_t byte(int position) const { return frame[position]; }
  // Payload bytes between the status and the CRC.
  int payload_size() const { return length > 5 ? length - 5 : 0; }
};

// Fills the connection's TxFrame, sends it, receives into its RxFrame and tests the CRC. The caller
// holds the context's lock. Returns RESULT_OK with *reply set, or the receive step's result,
// RESULT_CRC_ERROR, RESULT_BAD_RESPONSE for an answer too short to hold a status (possible on TCP
// only), or RESULT_BAD_PARAM when the request does not fit a frame or ComAdr is null (nothing sent).
int ExchangeCommand(Context& context, const unsigned char* ComAdr, const Request& request, int port,
                    Reply* reply);

// What a family makes of a status other than 0: equal to `error_status`, the card's code (reply
// byte 3) goes to *ErrorCode.
struct StatusRule {
  uint8_t error_status = 0;
  unsigned char* ErrorCode = nullptr;
};

inline constexpr uint8_t kIso14443A = 0x10, kIso14443B = 0x1B, kSri = 0x11, kIcodeUid = 0x20,
                         kIso18000 = 0x30, kIso15693Error = 0x0F;

inline StatusRule FamilyError(uint8_t code, unsigned char* ErrorCode) { return {code, ErrorCode}; }

// The whole command on the connection the caller holds (its lock taken): exchange, status rule; on
// status 0 `on_ok(reply)` copies the answer out. Inner steps of a command run this way, on the
// context the command found at its start: an index looked up again may name another connection.
template <class OnOk>
int RunCommand(Context& context, const unsigned char* ComAdr, const Request& request, int port,
               StatusRule rule, OnOk&& on_ok) {
  Reply reply;
  if (const int r = ExchangeCommand(context, ComAdr, request, port, &reply); r != RESULT_OK) return r;
  const uint8_t status = reply.status();
  if (status == 0) {
    on_ok(reply);
  } else if (rule.ErrorCode != nullptr && rule.error_status != 0 && status == rule.error_status &&
             reply.payload_size() >= 1) {
    // An error answer without its code byte leaves ErrorCode alone rather than handing out a CRC byte.
    *rule.ErrorCode = reply.byte(3);
  }
  return status;
}

// As above, for a command that copies `answer_bytes` payload bytes out of a status-0 answer: a
// shorter answer writes nothing and gives RESULT_BAD_RESPONSE, so that no caller takes the CRC or
// bytes an earlier answer left in RxFrame for data.
template <class OnOk>
int RunCommand(Context& context, const unsigned char* ComAdr, const Request& request, int port,
               StatusRule rule, int answer_bytes, OnOk&& on_ok) {
  bool too_short = false;
  const int status = RunCommand(context, ComAdr, request, port, rule, [&](const Reply& reply) {
    if (reply.payload_size() < answer_bytes)
      too_short = true;
    else
      on_ok(reply);
  });
  return too_short ? RESULT_BAD_RESPONSE : status;
}

// The whole command of an export: lock, then as above.
template <class OnOk>
int RunCommand(const unsigned char* ComAdr, const Request& request, int port, StatusRule rule, OnOk&& on_ok) {
  PortGuard guard(port);
  return RunCommand(*guard, ComAdr, request, port, rule, std::forward<OnOk>(on_ok));
}

template <class OnOk>
int RunCommand(const unsigned char* ComAdr, const Request& request, int port, StatusRule rule,
               int answer_bytes, OnOk&& on_ok) {
  PortGuard guard(port);
  return RunCommand(*guard, ComAdr, request, port, rule, answer_bytes, std::forward<OnOk>(on_ok));
}

// A command whose answer carries nothing but its status.
inline int RunCommand(const unsigned char* ComAdr, const Request& request, int port, StatusRule rule = {}) {
  return RunCommand(ComAdr, request, port, rule, [](const Reply&) {});
}

}  // namespace vorlex::link
