// A reader that cannot be trusted. Given a seed, it spoils the answers the reader model gives - and
// the card blocks behind the transparent command - the ways a broken or malicious reader (or
// whatever answers on its line) could: valid CRC over a wrong length byte, short and long
// payloads, random statuses, chained and endless multi-frame answers, one byte at a time, late and
// repeated answers, silence, hang-ups; S(WTX) requests, short and oversize card blocks. A host
// that survives it never reports success for an answer that proves nothing. The same seed and the
// same requests give the same answers.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>

#include "core/fault.h"
#include "core/frame.h"
#include "core/reader.h"

namespace vorlex::sim {

class Hostile {
 public:
  enum class Mutation {
    kIntact,        // the model's answer as it is
    kSilence,       // nothing at all
    kWrongLength,   // length byte off by a little, CRC valid over what is sent
    kShortPayload,  // payload cut, length byte and CRC made to match
    kLongPayload,   // random bytes appended, length byte and CRC made to match
    kRandomStatus,  // another status, payload kept
    kBadCrc,        // one bit of the CRC flipped
    kStrayByte,     // one more byte in the same write
    kChained,       // more-frames frames (0x22/0x23) of random data before the answer
    kEndless,       // more-frames frames that never end, past what a host buffers
    kOneByteAtATime,
    kLate,             // the answer comes after the host has given up waiting
    kTwice,            // the answer, and the same again a little later
    kHangUp,           // part of the answer, then the line closes
    kCardWaitingTime,  // the card asks for more time (S(WTX)) instead of answering
    kCardShortBlock,   // a card block of 0-2 bytes
    kCardOversize,     // a card block padded towards the most a frame carries
    kCardRandomBlock,  // a card block of random bytes
  };
  static std::string_view Name(Mutation m);

  // The late answers come this long after the request: beyond every single-frame time limit of a
  // host, so that they land in the next exchange.
  static constexpr int kLateMs = 1700;

  explicit Hostile(uint64_t seed) : rng_(seed) {}

  // How the reader's reply to `req` goes onto the wire, spoiled or not.
  WritePlan Plan(const Request& req, const Reader::Reply& reply);
  // What the last Plan did.
  Mutation last() const { return last_; }

 private:
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  Bytes RandomBytes(size_t n);
  Mutation Choose(const Request& req, const Reader::Reply& reply);
  Bytes CardBlock(Mutation m, const Request& req, const Bytes& block);

  std::mt19937_64 rng_;
  Mutation last_ = Mutation::kIntact;
};

}  // namespace vorlex::sim
