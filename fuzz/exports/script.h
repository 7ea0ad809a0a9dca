// How one input of the fuzzer over every export reads: a byte stream consumed front to back by the
// calls it chooses and by the reader's answers to the requests those calls send. What a call draws
// comes right before the answers to its requests, so a recorded session replays byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fake_platform.h"

namespace vorlex::fuzz {

using Bytes = std::vector<uint8_t>;

// The input; past its end every byte reads 0 (so a short input ends in silence).
class Source {
 public:
  Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  virtual ~Source() = default;
  virtual uint8_t Byte() { return at_ < size_ ? data_[at_++] : (++over_, 0); }
  Bytes Take(size_t n) {
    Bytes b(n);
    for (auto& x : b) x = Byte();
    return b;
  }
  virtual bool exhausted() const { return at_ >= size_; }
  // The next call's table index; false when the input has no further call.
  virtual bool NextCall(uint8_t* index) {
    if (exhausted()) return false;
    *index = Byte();
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t over_ = 0;
};

// Answer records: the first byte's low 4 bits say what comes back, bits 4-5 how it is delivered,
// bit 6 a delay before it, bit 7 that the line ends after it.
enum AnswerKind : uint8_t {
  kSilence = 0,
  kFrame = 1,          // status, n, n payload bytes: a well-formed frame
  kWrongLength = 2,    // as kFrame, then a signed delta for the length byte; CRC over what is sent
  kBadCrc = 3,         // as kFrame with one CRC bit flipped
  kRaw = 4,            // n, n bytes as they are
  kFrames = 5,         // count, then count times (status, n, payload): frames back to back
  kEndless = 6,        // more-frames frames past what the host buffers
  kCardBlock = 7,      // status-0 frame carrying the I-block echo of the request, then n data bytes
  kCardWtx = 8,        // the card asks for more time: S(WTX) with the request's CID, multiplier byte
  kCardShort = 9,      // a card block of 0-2 bytes
  kCardOversize = 10,  // a card block of n + 100 bytes (251 at most)
  kChained = 11,       // count more-frames frames (random data), then status, n, payload
};
enum Delivery : uint8_t { kWhole = 0, kByteByByte = 1, kSplit = 2, kTwice = 3 };
inline constexpr uint8_t kDelayFlag = 0x40, kEndFlag = 0x80;

struct Built {
  fake::Outbox out;
  Bytes wire;  // every byte sent, in order
};
// Reads one answer record for the request the library wrote.
Built BuildAnswer(Source& in, const uint8_t* request, size_t n);

// One frame as a reader sends it: [len, address, status, payload..., CRC].
Bytes EncodeFrame(uint8_t address, uint8_t status, const Bytes& payload);
// The record of a plain answer of these frames (kFrames, delivered whole), for recorded sessions.
struct Frame {
  uint8_t status;
  Bytes payload;
};
Bytes FramesRecord(const std::vector<Frame>& frames);

// What an answer proves: the first frame of `wire`, cut by its length byte, when its CRC checks.
struct Proof {
  bool frame = false;
  uint8_t status = 0;
  Bytes payload;
};
Proof Examine(const Bytes& wire);

}  // namespace vorlex::fuzz
