#include "desfire/native.h"

#include <cstring>

#include "common/secret_bytes.h"
#include "common/wipe.h"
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
  if (answer_.size_ < 3 || answer_.size_ > answer_limit_) return Fail(RESULT_BAD_RESPONSE, 0);
  result_ = answer_.status();
  failed_ = false;
  return true;
}

bool Native::Command(uint8_t command, const Params& params, uint8_t preset) {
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
  if (!ev1()) return true;
  const uint8_t status = answer_.status();
  if (status == kAdditionalFrame) return true;
  if (status != kDone) {
    session().EndEv1();
    return true;
  }
  if (!Ev1CheckAnswerMac(session(), answer_.data(), answer_.data_size())) {
    BrokenIntegrity();
    return false;
  }
  answer_.size_ -= kEv1MacSize;
  return true;
}

bool Native::CheckJoinedMac(const common::SecretBytes& joined) {
  if (Ev1CheckAnswerMac(session(), joined.data(), joined.size())) return true;
  BrokenIntegrity();
  return false;
}

size_t Native::FullFrameData() {
  const ProtocolState& s = ProtocolOf(*guard_);
  size_t frame = s.frame_size < s.host_frame_size ? s.frame_size : s.host_frame_size;
  if (frame > kBlockSize + 2) frame = kBlockSize + 2;
  return frame > kFrameOverhead + 1 ? frame - kFrameOverhead - 1 : 0;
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
