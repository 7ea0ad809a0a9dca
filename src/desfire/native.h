// The native exchange every DESFire command runs: the command wrapped in an I-block [control byte,
// CID, command, parameters], handed to the transparent channel, the answer [control byte, CID,
// status, data] checked for its shape. Each export is a few lines on top of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/secret_bytes.h"
#include "common/wipe.h"
#include "desfire/card_session.h"
#include "link/secret_mask.h"
#include "link/state.h"
#include "vorlex.h"

namespace vorlex::desfire {

// Request and answer blocks are 100 bytes at most.
inline constexpr size_t kBlockSize = 100;
inline constexpr size_t kMaxParams = kBlockSize - 3;
// The most the transparent channel delivers: a reader answer's whole payload.
inline constexpr size_t kMaxAnswer = 251;

// Card statuses the library acts on; every other one goes to the caller as it came.
inline constexpr uint8_t kDone = 0x00, kAdditionalFrame = 0xAF;
// Most commands expect an answer of control byte, CID and status.
inline constexpr uint8_t kStatusOnly = 3;
// A native command wrapped in an ISO/IEC 7816-4 APDU: 90, command, 00, 00, Lc, parameters, Le 00;
// the answer's status comes last, 91 and the status (or 90 00 for done). A short APDU carries at
// most 255 bytes; its answer (all the card has, Le 00) 256 and the status word, which the card
// may send in several chained blocks.
inline constexpr size_t kApduOverhead = 5, kMaxApduData = 255, kMaxApduAnswer = 256 + 2;
// A card may ask for more time again and again while it works (a format takes seconds); one that
// never stops would hold the connection for ever.
inline constexpr int kMaxWaitingTimeAnswers = 200;
inline constexpr uint32_t kWaitingTimeBudgetMs = 15000;

// What an answer of several 0xAF frames must bring, so that a card cannot keep a command going
// with frames that carry next to nothing: every frame before the last at least `least` data bytes
// (0: a full frame of the size the activation set), and no more than `most` frames (0: as many as
// the data can fill).
struct ChainRule {
  size_t least = 0;
  size_t most = 0;
};

// The parameters after the command byte.
class Params {
 public:
  Params() = default;
  Params(const Params&) = default;
  Params& operator=(const Params&) = default;
  ~Params() {
    if (secret_.any()) common::Wipe(bytes_, sizeof bytes_);
  }

  Params& Byte(int value) {
    if (size_ < kMaxParams)
      bytes_[size_] = static_cast<unsigned char>(value & 0xFF);
    else
      overflow_ = true;
    ++size_;
    return *this;
  }
  Params& Bytes(const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(bytes[i]);
    return *this;
  }
  // Bytes that carry a key, if enciphered (a key change's cryptogram): the trace log never shows
  // them, since whoever learns the key in use from elsewhere could take the new one from it.
  Params& Secret(const unsigned char* bytes, size_t n) {
    secret_.Mark(size_, n);
    return Bytes(bytes, n);
  }
  // An array the caller holds most significant byte first goes to the card least significant first.
  Params& Reversed(const unsigned char* bytes, size_t n) {
    for (size_t i = n; i > 0; --i) Byte(bytes[i - 1]);
    return *this;
  }
  Params& LittleEndian(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) Byte(static_cast<int>((value >> (8 * i)) & 0xFF));
    return *this;
  }

  const unsigned char* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool fits() const { return !overflow_; }
  // The positions in data() that Secret() added.
  const link::SecretMask& secret() const { return secret_; }

 private:
  unsigned char bytes_[kMaxParams] = {};
  size_t size_ = 0;
  bool overflow_ = false;
  link::SecretMask secret_;
};

// The card's answer block.
class CardAnswer {
 public:
  CardAnswer() = default;
  CardAnswer(const CardAnswer& other) : size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
  CardAnswer& operator=(const CardAnswer& other) {
    size_ = other.size_;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    return *this;
  }
  ~CardAnswer() { common::Wipe(bytes_, sizeof bytes_); }

  uint8_t status() const { return bytes_[2]; }
  const unsigned char* data() const { return bytes_ + 3; }
  size_t data_size() const { return size_ - 3; }
  // The whole block, control byte first; at least 3 and at most 100 bytes once an exchange succeeded.
  const unsigned char* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  friend class Native;
  // Room for all the transparent channel can deliver (251 bytes), or for a wrapped answer joined
  // from its chained blocks; only blocks that fit the 100-byte
  // answer buffer are used.
  unsigned char bytes_[2 + kMaxApduAnswer] = {};
  size_t size_ = 0;
};

// One DESFire command in progress. Holds its connection's lock from construction to destruction, so
// that the blocks of a multi-exchange command go out as one unit and BlockPcb is advanced under it.
class Native {
 public:
  Native(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port);
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Sends [next control byte, CID, command, params] with `preset` as the expected answer length. True
  // when the card answered with a usable block: answer() holds it, result() its status. False when
  // the exchange failed: result() says why (the transparent channel's result; RESULT_BAD_RESPONSE for
  // a block under 3 or over 100 bytes) and ErrorCode holds the card's error code for status 0x10,
  // else 0; or RESULT_BAD_PARAM for a null ComAdr, with nothing sent and nothing written.
  bool Exchange(uint8_t command, const Params& params, uint8_t preset);
  // From now on every block goes out wrapped as an ISO/IEC 7816-4 APDU (CLA 0x90) and every answer
  // is taken apart as one, so that answer() shows [control byte, CID, status, data] either way. A
  // status word other than 91 xx and 90 00 becomes the status SW1, with SW2 in ErrorCode.
  void WrapIso7816() { wrapped_ = true; }

  // The continuation block [next control byte, CID, 0xAF].
  bool Continue(uint8_t preset) { return Exchange(kAdditionalFrame, Params(), preset); }
  // While the answer is the card's waiting-time request (status byte 0x01), answers it with
  // [0xFA, CID, 0x01], which leaves BlockPcb alone, and reads the next answer: at most
  // kMaxWaitingTimeAnswers times, none sent once kWaitingTimeBudgetMs have passed (then
  // RESULT_COMM_ERROR). False as Exchange.
  bool AnswerWaitingTime();

  const CardAnswer& answer() const { return answer_; }
  // The connection the command runs on (its card session), locked while the command lives.
  link::Context& context() const { return *guard_; }
  // The failure of the last exchange, or the card's status of the last answer.
  int result() const { return result_; }
  // True after an exchange that failed (result() is then not a card status).
  bool failed() const { return failed_; }

  // Writes the failure of the command to ErrorCode (when given).
  void ReportError(uint8_t code) {
    if (ErrorCode_ != nullptr) *ErrorCode_ = code;
  }

  // A command of one exchange: on status 0 with at least `data` data bytes `on_ok(answer)` copies
  // out. A status-0 answer with fewer data bytes is RESULT_BAD_RESPONSE with nothing written.
  // In an EV1 session the command goes through the CMAC chain and a status-0 answer must carry
  // its CMAC, which is checked and removed before `on_ok` sees the answer.
  template <class OnOk>
  int Run(uint8_t command, const Params& params, uint8_t preset, size_t data, OnOk&& on_ok) {
    if (!Command(command, params, preset)) return result_;
    if (!Settle()) return result_;
    if (answer_.status() != kDone) return result_;
    if (answer_.data_size() < data) {
      Fail(RESULT_BAD_RESPONSE, 0);
      return result_;
    }
    on_ok(answer_);
    return result_;
  }
  // A command of one exchange whose status-0 answer data all go to `out`, their count to `count`.
  int RunCopy(uint8_t command, const Params& params, uint8_t preset, unsigned char* out,
              unsigned char* count) {
    if (out == nullptr || count == nullptr) return RESULT_BAD_PARAM;
    return Run(command, params, preset, 0, [&](const CardAnswer& a) {
      std::memcpy(out, a.data(), a.data_size());
      *count = static_cast<unsigned char>(a.data_size());
    });
  }
  int Run(uint8_t command, const Params& params) {
    return Run(command, params, kStatusOnly, 0, [](const CardAnswer&) {});
  }

  // A command whose answer may come in several frames: after an additional-frame status it sends a
  // continuation block, at most presets.size() - 1 of them, the i-th with presets[i]. `on_frame(i,
  // answer)` sees each answer that came. Returns the failure or the last answer's status.
  // In an EV1 session the frames are held back until the last one has brought status 0 and the
  // CMAC over all their data checks; `on_frame` then sees them with the CMAC removed. An answer
  // that ends otherwise (another status, or more frames than the command follows) is not seen.
  template <class OnFrame>
  int Gather(uint8_t command, const Params& params, std::initializer_list<uint8_t> presets,
             OnFrame&& on_frame) {
    if (session().chained()) return GatherEv1(command, params, presets, on_frame);
    const uint8_t* preset = presets.begin();
    if (!Exchange(command, params, *preset)) return result_;
    for (int i = 0;; ++i) {
      on_frame(i, answer_);
      if (answer_.status() != kAdditionalFrame || ++preset == presets.end()) return result_;
      if (!Continue(*preset)) return result_;
    }
  }

  // False for a null reader address: nothing may be sent (or chained) then.
  bool usable() const { return ComAdr_ != nullptr; }
  // The connection's card session.
  CardSession& session() { return SessionOf(*guard_); }
  bool ev1() { return session().ev1(); }
  bool ev2() { return session().ev2(); }

  // Exchange preceded, in an EV1 session, by the command's CMAC taken into the chained vector.
  bool Command(uint8_t command, const Params& params, uint8_t preset);
  // Sees the answer of a command through the EV1 session: status 0 must carry the CMAC, which is
  // checked and removed (a mismatch fails with RESULT_INTEGRITY_ERROR and ends the session);
  // another status but 0xAF ends the session. True, with nothing done, outside an EV1 session.
  bool Settle();
  // Fails the command with a library code of its own (ErrorCode 0); returns it.
  int Refuse(int result) {
    Fail(result, 0);
    return result_;
  }
  // The card's proof of an authentication did not match the key: RESULT_AUTH_ERROR, also in
  // ErrorCode, the library's own finding, which GetLastSystemError names on the connection (a card
  // that refuses returns its own 0xAE, with no such record).
  int ProofMismatch();
  // A secure answer failed its check: the session ends and the command fails with
  // RESULT_INTEGRITY_ERROR (ErrorCode 0), which is returned.
  int BrokenIntegrity() {
    session().End();
    return Refuse(RESULT_INTEGRITY_ERROR);
  }

  // The whole of one command of any length: command || body split into as many blocks as the card's
  // frame size needs (each block after the first a continuation [0xAF, next part], each answered
  // 0xAF), then the answer gathered over the 0xAF frames the card sends, their data joined into
  // `joined`. More than joined can take, or a chain that breaks `rule`, is RESULT_BAD_RESPONSE as
  // soon as it shows. Returns the failure or the card's final status; an exchange that fails, or a
  // final status other than 0, ends an EV1 session.
  // `frames`, when given, receives the data count of each answer frame. The body's bytes from
  // `secret_from` on go as Params::Secret, in whichever blocks they fall.
  static constexpr size_t kNoSecret = SIZE_MAX;
  int Transact(uint8_t command, const uint8_t* body, size_t n, common::SecretBytes& joined,
               std::vector<size_t>* frames = nullptr, ChainRule rule = {}, size_t secret_from = kNoSecret);

 private:
  template <class OnFrame>
  int GatherEv1(uint8_t command, const Params& params, std::initializer_list<uint8_t> presets,
                OnFrame&& on_frame) {
    // Every answer of the command, held until its CMAC is checked.
    CardAnswer held[4];
    size_t count = 0;
    common::SecretBytes joined(presets.size() * kBlockSize);
    const uint8_t* preset = presets.begin();
    if (!Command(command, params, *preset)) return EndOnFailure();
    for (;;) {
      held[count++] = answer_;
      joined.Append(answer_.data(), answer_.data_size());
      if (answer_.status() != kAdditionalFrame || ++preset == presets.end() || count == 4) break;
      if (!Continue(*preset)) return EndOnFailure();
    }
    if (answer_.status() == kAdditionalFrame) return result_;
    if (answer_.status() != kDone) {
      session().EndEv1();
      return result_;
    }
    if (!CheckJoinedMac(joined)) return result_;
    // The CMAC's 8 bytes come off the end, which may reach back over several frames.
    size_t mac = 8;
    for (size_t i = count; i-- > 0 && mac > 0;) {
      const size_t cut = held[i].data_size() < mac ? held[i].data_size() : mac;
      held[i].size_ -= cut;
      mac -= cut;
    }
    for (size_t i = 0; i < count; ++i) on_frame(static_cast<int>(i), held[i]);
    return result_;
  }
  // Checks the CMAC that ends the joined data of an EV1 answer with status 0; false (integrity
  // failure, session ended) on a mismatch.
  bool CheckJoinedMac(const common::SecretBytes& joined);
  // A failed exchange leaves the chained vector unknown to the host: the session cannot go on.
  // (RESULT_BAD_PARAM sent nothing.)
  int EndOnFailure() {
    if (result_ != RESULT_BAD_PARAM) session().EndEv1();
    return result_;
  }

  bool Transfer(unsigned char* block, size_t n, uint8_t preset, const link::SecretMask& secret = {});
  // One block out, its answer (at most 100 bytes, of any shape) in answer().
  bool RawTransfer(unsigned char* block, size_t n, uint8_t preset, const link::SecretMask& secret = {});
  // A wrapped command of any length up to a short APDU's: in ISO/IEC 14443-4 chained I-blocks of
  // the card's frame size, each but the last acknowledged, the answer joined from the card's chained
  // blocks (each acknowledged in turn) and taken apart. The APDU's bytes from secret_from on are
  // key material. False as Exchange.
  bool SendApdu(const unsigned char* apdu, size_t n, uint8_t preset, size_t secret_from);
  // Command in an EV2 session: the counter checked, the command's MAC appended, the counter moved
  // on once the card answered.
  bool Ev2Command(uint8_t command, const Params& params, uint8_t preset);
  // Takes a wrapped answer apart into [control byte, CID, status, data]; false when it holds no
  // status word.
  bool Unwrap();
  // The data bytes of a full answer frame: the smaller of the two frame sizes (and of what the
  // answer block can hold) less control byte, CID, status and CRC.
  size_t FullFrameData();
  bool Fail(int result, uint8_t code) {
    result_ = result;
    failed_ = true;
    ReportError(code);
    return false;
  }

  link::PortGuard guard_;
  unsigned char* ComAdr_;
  uint8_t CID_;
  unsigned char* ErrorCode_;
  int port_;
  CardAnswer answer_;
  // The longest answer block taken: kBlockSize, but in Transact all the reader carries.
  size_t answer_limit_ = kBlockSize;
  int result_ = 0;
  bool failed_ = false;
  bool wrapped_ = false;
};

}  // namespace vorlex::desfire
