#include "desfire/native.h"

#include <cstring>

#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "desfire/ev2_channel.h"
#include "desfire/secure_messaging.h"
#include "iso14443_4/block_pcb.h"
#include "iso14443a/iso14443a.h"
#include "link/system_error.h"
#include "platform/platform.h"

namespace vorlex::desfire {

using namespace iso14443_4;

namespace {

// The card's S-block asking for more time carries the multiplier 1 where a status would stand.
constexpr uint8_t kWaitingTimeRequest = 0x01;
constexpr uint8_t kWaitingTimeAnswer[2] = {0xFA, 0x01};
constexpr uint8_t kWaitingTimePreset = 11;
// What a card's frame holds besides the native bytes: control byte, CID and the two CRC bytes.
constexpr size_t kFrameOverhead = 4;
// The class byte of native commands wrapped in APDUs, and the status words that end them.
constexpr uint8_t kNativeClass = 0x90, kNativeStatus = 0x91, kIsoOk[2] = {0x90, 0x00};
// ISO/IEC 14443-4 block control: the chaining bit of an I-block, and the R(ACK) that answers one.
constexpr uint8_t kChaining = 0x10, kRAck = 0xAA;
constexpr uint8_t kAckSize = 2;

bool IsAck(const unsigned char* block, size_t n) { return n == kAckSize && (block[0] & 0xF6) == 0xA2; }
bool IsIBlock(const unsigned char* block, size_t n) { return n >= 2 && (block[0] & 0xE2) == 0x02; }

}  // namespace

Native::Native(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port)
    : guard_(port),
      ComAdr_(ComAdr),
      CID_(static_cast<uint8_t>(CID & 0xFF)),
      ErrorCode_(ErrorCode),
      port_(port) {}

// Answers may carry the card's data; they go with the command.
Native::~Native() { common::Wipe(answer_.bytes_, sizeof answer_.bytes_); }

bool Native::Exchange(uint8_t command, const Params& params, uint8_t preset) {
  // Nothing goes out and nothing is written.
  if (ComAdr_ == nullptr || !params.fits()) {
    result_ = RESULT_BAD_PARAM;
    failed_ = true;
    return false;
  }
  if (wrapped_) {
    size_t secret_from = SIZE_MAX;
    for (size_t i = params.size(); i-- > 0;)
      if (params.secret().test(i)) secret_from = i;
    const size_t at = params.size() > 0 ? kApduOverhead : kApduOverhead - 1;
    unsigned char apdu[kApduOverhead + 1 + kMaxParams] = {kNativeClass, command};
    if (params.size() > 0) apdu[4] = static_cast<unsigned char>(params.size());
    std::memcpy(apdu + at, params.data(), params.size());
    const bool ok =
        SendApdu(apdu, at + params.size() + 1, preset, secret_from == SIZE_MAX ? SIZE_MAX : at + secret_from);
    common::Wipe(apdu, sizeof apdu);
    return ok;
  }
  unsigned char block[kBlockSize] = {};
  block[0] = NextIBlock(*guard_);
  block[1] = CID_;
  block[2] = command;
  std::memcpy(block + 3, params.data(), params.size());
  const bool ok = Transfer(block, 3 + params.size(), preset, params.secret().Shifted(3));
  common::Wipe(block, sizeof block);
  return ok;
}

int Native::ProofMismatch() {
  link::NoteSystemError(port_, 0, "the card's proof did not match the key (the card took the host's token)");
  ReportError(RESULT_AUTH_ERROR);
  return RESULT_AUTH_ERROR;
}

bool Native::SendApdu(const unsigned char* apdu, size_t n, uint8_t preset, size_t secret_from) {
  const ProtocolState& s = ProtocolOf(*guard_);
  const auto room_of = [](size_t frame) {
    if (frame > kBlockSize + 2) frame = kBlockSize + 2;
    return frame > kFrameOverhead ? frame - kFrameOverhead : 1;
  };
  const size_t room = room_of(s.frame_size);
  unsigned char block[kBlockSize];
  for (size_t sent = 0;;) {
    const size_t part = n - sent < room ? n - sent : room;
    const bool more = sent + part < n;
    block[0] = static_cast<unsigned char>(NextIBlock(*guard_) | (more ? kChaining : 0));
    block[1] = CID_;
    std::memcpy(block + 2, apdu + sent, part);
    link::SecretMask secret;
    if (secret_from < sent + part) {
      const size_t from = secret_from > sent ? secret_from - sent : 0;
      secret.Mark(2 + from, part - from);
    }
    const bool ok = RawTransfer(block, 2 + part, more ? kAckSize : preset, secret);
    common::Wipe(block, sizeof block);
    if (!ok) return false;
    sent += part;
    if (!more) break;
    if (!IsAck(answer_.bytes_, answer_.size_)) return Fail(RESULT_BAD_RESPONSE, 0);
  }
  // The answer, in as many chained blocks as it takes: each but the last full, so that a card
  // cannot keep the command going with pieces of nothing.
  const size_t full = room_of(s.host_frame_size);
  unsigned char joined[kMaxApduAnswer];
  size_t got = 0;
  for (;;) {
    // The card's S(WTX) asking for more time, before its answer begins (so that the waiting-time
    // budget holds for the whole command).
    if (got == 0 && answer_.size_ == 3 && (answer_.bytes_[0] & 0xF7) == 0xF2 && !AnswerWaitingTime())
      return false;
    if (!IsIBlock(answer_.bytes_, answer_.size_)) return Fail(RESULT_BAD_RESPONSE, 0);
    const size_t piece = answer_.size_ - 2;
    const bool more = (answer_.bytes_[0] & kChaining) != 0;
    if (got + piece > sizeof joined || (more && piece < full)) {
      common::Wipe(joined, sizeof joined);
      return Fail(RESULT_BAD_RESPONSE, 0);
    }
    std::memcpy(joined + got, answer_.bytes_ + 2, piece);
    got += piece;
    if (!more) break;
    unsigned char ack[kAckSize] = {static_cast<unsigned char>(kRAck | (NextIBlock(*guard_) & 1)), CID_};
    if (!RawTransfer(ack, sizeof ack, preset)) {
      common::Wipe(joined, sizeof joined);
      return false;
    }
  }
  std::memcpy(answer_.bytes_ + 2, joined, got);
  common::Wipe(joined, sizeof joined);
  answer_.size_ = 2 + got;
  if (!Unwrap()) return Fail(RESULT_BAD_RESPONSE, 0);
  result_ = answer_.status();
  failed_ = false;
  return true;
}

bool Native::AnswerWaitingTime() {
  const uint32_t start = platform::TickMs();
  for (int n = 0; answer_.status() == kWaitingTimeRequest; ++n) {
    if (n == kMaxWaitingTimeAnswers || platform::TickMs() - start >= kWaitingTimeBudgetMs)
      return Fail(RESULT_COMM_ERROR, 0);
    unsigned char block[3] = {kWaitingTimeAnswer[0], CID_, kWaitingTimeAnswer[1]};
    if (!Transfer(block, sizeof block, kWaitingTimePreset)) return false;
  }
  return true;
}

bool Native::Transfer(unsigned char* block, size_t n, uint8_t preset, const link::SecretMask& secret) {
  if (!RawTransfer(block, n, preset, secret)) return false;
  if (answer_.size_ < 3) return Fail(RESULT_BAD_RESPONSE, 0);
  result_ = answer_.status();
  failed_ = false;
  return true;
}

bool Native::RawTransfer(unsigned char* block, size_t n, uint8_t preset, const link::SecretMask& secret) {
  std::memset(answer_.bytes_, 0, sizeof answer_.bytes_);
  answer_.size_ = 0;
  unsigned char error = 0, resp_len = preset;
  // On the connection the command found at its start, never on the one its index may name by now.
  const int r = iso14443a::Transparent(*guard_, ComAdr_, kOption1, kOption2, static_cast<int>(n), &resp_len,
                                       block, answer_.bytes_, &error, port_, secret);
  // The channel reports an error code only with its card-error status.
  if (r != RESULT_OK) return Fail(r, r == 0x10 ? error : 0);
  // The answer block is the reply frame's payload; with none, the channel leaves the preset in
  // resp_len, so the count comes from the frame itself (still in RxFrame under the lock).
  const int payload = guard_->RxLen - 5;
  answer_.size_ = payload > 0 ? static_cast<size_t>(payload) : 0;
  if (answer_.size_ > answer_limit_) return Fail(RESULT_BAD_RESPONSE, 0);
  return true;
}

bool Native::Unwrap() {
  const size_t n = answer_.size_;
  if (n < 4) return false;
  const uint8_t sw1 = answer_.bytes_[n - 2], sw2 = answer_.bytes_[n - 1];
  uint8_t status = sw1;
  if (sw1 == kNativeStatus)
    status = sw2;
  else if (sw1 == kIsoOk[0] && sw2 == kIsoOk[1])
    status = kDone;
  else
    ReportError(sw2);
  std::memmove(answer_.bytes_ + 3, answer_.bytes_ + 2, n - 4);
  answer_.bytes_[2] = status;
  answer_.bytes_[n - 1] = 0;
  answer_.size_ = n - 1;
  return true;
}

bool Native::Ev2Command(uint8_t command, const Params& params, uint8_t preset) {
  Ev2Channel& channel = *session().ev2_channel;
  // The answer to a command sent with the last counter could not be checked: nothing goes out.
  if (channel.exhausted()) {
    BrokenIntegrity();
    return false;
  }
  uint8_t mac[kEv2MacSize];
  channel.CommandMac(command, params.data(), params.size(), nullptr, 0, mac);
  Params maced = params;
  maced.Bytes(mac, sizeof mac);
  common::Wipe(mac);
  if (!Exchange(command, maced, preset)) {
    EndOnFailure();
    return false;
  }
  channel.Advance();
  return true;
}

bool Native::Command(uint8_t command, const Params& params, uint8_t preset) {
  if (ev2() && ComAdr_ != nullptr && params.fits()) return Ev2Command(command, params, preset);
  if (ev1() && ComAdr_ != nullptr && params.fits()) {
    unsigned char msg[1 + kMaxParams];
    msg[0] = command;
    std::memcpy(msg + 1, params.data(), params.size());
    Ev1MacCommand(session(), msg, 1 + params.size(), nullptr);
    common::Wipe(msg, sizeof msg);
  }
  if (Exchange(command, params, preset)) return true;
  EndOnFailure();
  return false;
}

bool Native::Settle() {
  if (!session().chained()) return true;
  const uint8_t status = answer_.status();
  if (status == kAdditionalFrame) return true;
  if (status != kDone) {
    session().EndEv1();
    return true;
  }
  const bool sound = ev2() ? session().ev2_channel->CheckAnswerMac(kDone, answer_.data(), answer_.data_size())
                           : Ev1CheckAnswerMac(session(), answer_.data(), answer_.data_size());
  if (!sound) {
    BrokenIntegrity();
    return false;
  }
  answer_.size_ -= kEv1MacSize;
  return true;
}

bool Native::CheckJoinedMac(const common::SecretBytes& joined) {
  const bool sound = ev2() ? session().ev2_channel->CheckAnswerMac(kDone, joined.data(), joined.size())
                           : Ev1CheckAnswerMac(session(), joined.data(), joined.size());
  if (sound) return true;
  BrokenIntegrity();
  return false;
}

size_t Native::FullFrameData() {
  const ProtocolState& s = ProtocolOf(*guard_);
  size_t frame = s.frame_size < s.host_frame_size ? s.frame_size : s.host_frame_size;
  if (frame > kBlockSize + 2) frame = kBlockSize + 2;
  // A wrapped answer carries its status in two bytes.
  const size_t overhead = kFrameOverhead + 1 + (wrapped_ ? 1 : 0);
  return frame > overhead ? frame - overhead : 0;
}

int Native::Transact(uint8_t command, const uint8_t* body, size_t n, common::SecretBytes& joined,
                     std::vector<size_t>* frames, ChainRule rule, size_t secret_from) {
  // The answer frames go into `joined`, which is bounded: they may be as large as the activation
  // let the card send them (CardAnswer holds all the reader carries).
  struct LargeAnswers {
    explicit LargeAnswers(size_t& limit) : limit_(limit) { limit_ = kMaxAnswer; }
    ~LargeAnswers() { limit_ = kBlockSize; }
    size_t& limit_;
  } large(answer_limit_);
  // A block holds control byte, CID and the native bytes; the card's frame also counts its CRC.
  const size_t frame = ProtocolOf(*guard_).frame_size;
  size_t room = frame > kFrameOverhead + 1 ? frame - kFrameOverhead - 1 : 1;
  if (room > kMaxParams) room = kMaxParams;
  size_t sent = 0;
  uint8_t next = command;
  if (wrapped_) {
    // A wrapped command goes as one APDU, chained below the native layer.
    // Nothing goes out, and ErrorCode is left alone, as for every argument refused.
    if (ComAdr_ == nullptr || n > kMaxApduData) {
      result_ = RESULT_BAD_PARAM;
      failed_ = true;
      return result_;
    }
    const size_t at = n > 0 ? kApduOverhead : kApduOverhead - 1;
    common::SecretBytes apdu(at + n + 1);
    apdu.Resize(at + n + 1);
    apdu.data()[0] = kNativeClass;
    apdu.data()[1] = command;
    if (n > 0) {
      apdu.data()[4] = static_cast<uint8_t>(n);
      std::memcpy(apdu.data() + at, body, n);
    }
    if (!SendApdu(apdu.data(), apdu.size(), kStatusOnly, secret_from < n ? at + secret_from : SIZE_MAX))
      return EndOnFailure();
    sent = n;
  } else {
    do {
      const size_t part = n - sent < room ? n - sent : room;
      const size_t clear = secret_from <= sent ? 0 : secret_from - sent < part ? secret_from - sent : part;
      Params p;
      p.Bytes(body + sent, clear).Secret(body + sent + clear, part - clear);
      sent += part;
      if (!Exchange(next, p, kStatusOnly)) return EndOnFailure();
      next = kAdditionalFrame;
      // The card takes the next part only after asking for it.
    } while (sent < n && answer_.status() == kAdditionalFrame);
  }
  // "Done" before the card had all the data is no success: the rest never reached it.
  if (sent < n && answer_.status() == kDone) {
    session().EndEv1();
    Fail(RESULT_BAD_RESPONSE, 0);
    return result_;
  }
  // A card sends every frame before the last full: a shorter one, or a frame more than the rule
  // allows, would only let it keep the exchange going for as long as it likes.
  const size_t least = rule.least != 0 ? rule.least : FullFrameData();
  for (size_t count = 1;; ++count) {
    const bool fits = joined.Append(answer_.data(), answer_.data_size());
    const bool more = answer_.status() == kAdditionalFrame;
    const bool short_frame = more && answer_.data_size() < least;
    const bool too_many = more && rule.most != 0 && count >= rule.most;
    if (!fits || short_frame || too_many) {
      session().EndEv1();
      Fail(RESULT_BAD_RESPONSE, 0);
      return result_;
    }
    if (frames != nullptr) frames->push_back(answer_.data_size());
    if (answer_.status() != kAdditionalFrame) break;
    if (!Continue(kStatusOnly)) return EndOnFailure();
  }
  if (answer_.status() != kDone) session().EndEv1();
  return result_;
}

}  // namespace vorlex::desfire
