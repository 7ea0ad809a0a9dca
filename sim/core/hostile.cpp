#include "core/hostile.h"

#include <algorithm>
#include <array>

namespace vorlex::sim {
namespace {

constexpr uint8_t kTransparent = 0x89;
constexpr uint8_t kMoreFrames = 0x22, kMoreFramesToo = 0x23;
constexpr size_t kMaxPayload = 251;
constexpr size_t kHostBuffer = 8000;  // what a host keeps of one answer; endless answers go past it

// One frame with any length byte: CRC over exactly the bytes sent, so only the length can give it away.
Bytes FrameWithLength(uint8_t length, uint8_t address, uint8_t status, const Bytes& payload) {
  // Sized up front: GCC 12 misreads an insert behind a three-byte vector as an overflow.
  Bytes f(3 + payload.size());
  f[0] = length;
  f[1] = address;
  f[2] = status;
  std::copy(payload.begin(), payload.end(), f.begin() + 3);
  AppendCrc(f);
  return f;
}

Bytes Wire(uint8_t address, const std::vector<Answer>& frames) {
  Bytes wire;
  for (const Answer& a : frames) {
    const Bytes f = EncodeAnswer(address, a);
    wire.insert(wire.end(), f.begin(), f.end());
  }
  return wire;
}

}  // namespace

std::string_view Hostile::Name(Mutation m) {
  static constexpr std::array<std::string_view, 18> kNames = {
      "intact",  "silence",    "wrong-length", "short-payload",    "long-payload",       "random-status",
      "bad-crc", "stray-byte", "chained",      "endless",          "one-byte-at-a-time", "late",
      "twice",   "hang-up",    "card-wtx",     "card-short-block", "card-oversize",      "card-random-block"};
  return kNames[static_cast<size_t>(m)];
}

Bytes Hostile::RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng_());
  return b;
}

Hostile::Mutation Hostile::Choose(const Request& req, const Reader::Reply& reply) {
  // A card behind the transparent command gets its own share of spoiling.
  const bool card = req.command == kTransparent && !reply.frames.empty() && reply.frames.back().status == 0;
  const uint32_t roll = Below(100);
  if (card && roll < 25)
    return static_cast<Mutation>(static_cast<int>(Mutation::kCardWaitingTime) + Below(4));
  // A third of the answers stay intact, so that sessions get past their first step.
  if (roll < 45) return Mutation::kIntact;
  return static_cast<Mutation>(1 + Below(static_cast<uint32_t>(Mutation::kHangUp)));
}

Bytes Hostile::CardBlock(Mutation m, const Request& req, const Bytes& block) {
  // The transparent request carries Option1, Option2, DataLen, RespLen, then the block sent.
  const uint8_t pcb = req.data.size() > 4 ? req.data[4] : 0x02;
  const uint8_t cid = req.data.size() > 5 ? req.data[5] : 0x00;
  switch (m) {
    case Mutation::kCardWaitingTime:
      if (pcb & 0x08) return Bytes{0xFA, cid, static_cast<uint8_t>(1 + Below(59))};
      return Bytes{0xF2, static_cast<uint8_t>(1 + Below(59))};
    case Mutation::kCardShortBlock:
      return Bytes(block.begin(), block.begin() + std::min<std::ptrdiff_t>(Below(3), block.size()));
    case Mutation::kCardOversize: {
      Bytes b = block;
      const Bytes pad =
          RandomBytes(kMaxPayload > b.size() ? Below(static_cast<uint32_t>(kMaxPayload - b.size()) + 1) : 0);
      b.insert(b.end(), pad.begin(), pad.end());
      return b;
    }
    default:
      return RandomBytes(Below(12));
  }
}

WritePlan Hostile::Plan(const Request& req, const Reader::Reply& reply) {
  last_ = Choose(req, reply);
  const uint8_t adr = reply.address;
  std::vector<Answer> frames = reply.frames;
  if (frames.empty() && last_ != Mutation::kSilence) {
    // The model stays silent (another address, a broadcast it ignores): a hostile reader need not.
    if (Below(2) == 0) return {};
    frames.push_back(Answer{static_cast<uint8_t>(rng_()), RandomBytes(Below(12))});
  }
  WritePlan plan;
  Answer& tail = frames.back();
  switch (last_) {
    case Mutation::kIntact:
      break;
    case Mutation::kSilence:
      return plan;
    case Mutation::kWrongLength: {
      const Bytes good = EncodeAnswer(adr, tail);
      int delta = static_cast<int>(Below(7)) - 3;
      if (delta == 0) delta = 1;
      const uint8_t length = static_cast<uint8_t>(good[0] + delta);
      const Answer last = std::move(tail);
      frames.pop_back();
      Bytes wire = Wire(adr, frames);
      const Bytes bad = FrameWithLength(length, adr, last.status, last.payload);
      wire.insert(wire.end(), bad.begin(), bad.end());
      plan.chunks.push_back(std::move(wire));
      return plan;
    }
    case Mutation::kShortPayload:
      tail.payload.resize(tail.payload.empty() ? 0 : Below(static_cast<uint32_t>(tail.payload.size())));
      break;
    case Mutation::kLongPayload: {
      const size_t room = kMaxPayload - std::min(kMaxPayload, tail.payload.size());
      const Bytes more =
          RandomBytes(room == 0 ? 0 : 1 + Below(static_cast<uint32_t>(std::min<size_t>(room, 40))));
      tail.payload.insert(tail.payload.end(), more.begin(), more.end());
      break;
    }
    case Mutation::kRandomStatus:
      tail.status = static_cast<uint8_t>(rng_());
      break;
    case Mutation::kChained: {
      std::vector<Answer> chain;
      for (uint32_t n = 1 + Below(4); n > 0; --n)
        chain.push_back(Answer{Below(2) ? kMoreFrames : kMoreFramesToo, RandomBytes(Below(40))});
      frames.insert(frames.begin(), chain.begin(), chain.end());
      break;
    }
    case Mutation::kEndless: {
      Bytes wire;
      while (wire.size() <= kHostBuffer) {
        const Bytes f = EncodeAnswer(adr, Answer{kMoreFrames, RandomBytes(200)});
        wire.insert(wire.end(), f.begin(), f.end());
      }
      plan.chunks.push_back(std::move(wire));
      return plan;
    }
    case Mutation::kCardWaitingTime:
    case Mutation::kCardShortBlock:
    case Mutation::kCardOversize:
    case Mutation::kCardRandomBlock:
      tail.payload = CardBlock(last_, req, tail.payload);
      break;
    default:
      break;  // delivery faults: the frames as they are, sent badly below
  }

  Bytes wire = Wire(adr, frames);
  switch (last_) {
    case Mutation::kBadCrc:
      wire.back() ^= static_cast<uint8_t>(1u << Below(8));
      break;
    case Mutation::kStrayByte:
      wire.push_back(static_cast<uint8_t>(rng_()));
      break;
    case Mutation::kOneByteAtATime:
      for (uint8_t b : wire) plan.chunks.push_back(Bytes{b});
      plan.gap_ms = static_cast<int>(Below(3));
      return plan;
    case Mutation::kLate:
      plan.delay_ms = kLateMs;
      break;
    case Mutation::kTwice:
      plan.chunks.push_back(wire);
      plan.gap_ms = static_cast<int>(Below(2) ? 0 : 100 + Below(kLateMs));
      break;
    case Mutation::kHangUp:
      wire.resize(Below(static_cast<uint32_t>(wire.size())));
      plan.hang_up = true;
      break;
    default:
      break;
  }
  if (!wire.empty()) plan.chunks.push_back(std::move(wire));
  return plan;
}

}  // namespace vorlex::sim
