#include "script.h"

#include <algorithm>

namespace vorlex::fuzz {
namespace {

constexpr size_t kMaxPayload = 251;

uint16_t Crc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void AppendCrc(Bytes& f) {
  const uint16_t crc = Crc(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
}

Bytes Payload(Source& in) { return in.Take(std::min<size_t>(in.Byte(), kMaxPayload)); }

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// The prologue of the card's answer to the block inside a transparent request: its PCB (the
// request's, so the block number matches) and the CID when the request carried one.
Bytes CardPrologue(const uint8_t* req, size_t n) {
  Bytes p;
  if (n > 8) p.push_back(req[8]);
  if (n > 9 && (req[8] & 0x08)) p.push_back(req[9]);
  return p;
}

}  // namespace

Bytes EncodeFrame(uint8_t address, uint8_t status, const Bytes& payload) {
  Bytes f{static_cast<uint8_t>(4 + std::min(payload.size(), kMaxPayload)), address, status};
  f.insert(f.end(), payload.begin(),
           payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), kMaxPayload)));
  AppendCrc(f);
  return f;
}

Bytes FramesRecord(const std::vector<Frame>& frames) {
  Bytes r{kFrames, static_cast<uint8_t>(frames.size())};
  for (const Frame& f : frames) {
    r.push_back(f.status);
    r.push_back(static_cast<uint8_t>(std::min(f.payload.size(), kMaxPayload)));
    r.insert(r.end(), f.payload.begin(),
             f.payload.begin() + static_cast<std::ptrdiff_t>(std::min(f.payload.size(), kMaxPayload)));
  }
  return r;
}

Built BuildAnswer(Source& in, const uint8_t* req, size_t n) {
  const uint8_t head = in.Byte();
  const uint8_t adr = n > 1 ? req[1] : 0;
  Bytes wire;
  switch (head & 0x0F) {
    case kSilence:
      break;
    case kWrongLength: {
      const uint8_t status = in.Byte();
      Bytes f = EncodeFrame(adr, status, Payload(in));
      f.resize(f.size() - 2);
      f[0] = static_cast<uint8_t>(f[0] + static_cast<int8_t>(in.Byte() | 1));
      AppendCrc(f);
      wire = f;
      break;
    }
    case kBadCrc: {
      const uint8_t status = in.Byte();
      wire = EncodeFrame(adr, status, Payload(in));
      wire.back() ^= 0x01;
      break;
    }
    case kRaw:
      wire = in.Take(in.Byte());
      break;
    case kFrames:
      for (uint8_t count = in.Byte(); count > 0; --count) {
        const uint8_t status = in.Byte();
        Append(wire, EncodeFrame(adr, status, Payload(in)));
      }
      break;
    case kEndless: {
      const uint8_t fill = in.Byte();
      while (wire.size() <= 8100) Append(wire, EncodeFrame(adr, 0x22, Bytes(180, fill)));
      break;
    }
    case kCardBlock: {
      Bytes block = CardPrologue(req, n);
      Append(block, Payload(in));
      wire = EncodeFrame(adr, 0x00, block);
      break;
    }
    case kCardWtx: {
      const uint8_t mult = in.Byte();
      const bool cid = n > 9 && (req[8] & 0x08);
      wire = EncodeFrame(adr, 0x00, cid ? Bytes{0xFA, req[9], mult} : Bytes{0xF2, mult});
      break;
    }
    case kCardShort: {
      Bytes block = CardPrologue(req, n);
      block.resize(std::min<size_t>(block.size(), in.Byte() % 3));
      wire = EncodeFrame(adr, 0x00, block);
      break;
    }
    case kCardOversize: {
      Bytes block = CardPrologue(req, n);
      block.resize(std::min<size_t>(kMaxPayload, block.size() + 100 + in.Byte()), 0x90);
      wire = EncodeFrame(adr, 0x00, block);
      break;
    }
    case kChained: {
      for (uint8_t count = in.Byte() % 8; count > 0; --count) {
        const uint8_t more = (in.Byte() & 1) ? 0x23 : 0x22;
        Append(wire, EncodeFrame(adr, more, Payload(in)));
      }
      const uint8_t status = in.Byte();
      Append(wire, EncodeFrame(adr, status, Payload(in)));
      break;
    }
    default: {  // kFrame and the unused kinds: well-formed answers are the common case
      const uint8_t status = in.Byte();
      wire = EncodeFrame(adr, status, Payload(in));
      break;
    }
  }

  Built b;
  uint32_t delay = (head & kDelayFlag) ? 20u * in.Byte() : 0;
  Bytes sent = wire;
  bool end = false, reset = false;
  if (head & kEndFlag) {
    const uint8_t k = in.Byte();
    sent.resize(std::min<size_t>(sent.size(), (k & 0x7F) * sent.size() / 127));
    end = true;
    reset = (k & 0x80) != 0;
  }
  const auto piece = [&](Bytes bytes, uint32_t after) {
    b.out.push_back(fake::Piece{fake::Piece::Kind::kBytes, after, std::move(bytes)});
  };
  switch ((head >> 4) & 3) {
    case kByteByByte:
      for (size_t i = 0; i < sent.size(); ++i) piece(Bytes{sent[i]}, i == 0 ? delay : 1);
      break;
    case kSplit: {
      const size_t at = sent.empty() ? 0 : in.Byte() % sent.size();
      const uint32_t gap = 5u * in.Byte();
      piece(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(at)), delay);
      piece(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(at), sent.end()), gap);
      break;
    }
    case kTwice: {
      const uint32_t gap = 10u * in.Byte();
      piece(sent, delay);
      piece(sent, gap);
      Append(sent, Bytes(sent));
      break;
    }
    default:
      piece(sent, delay);
      break;
  }
  if (end) b.out.push_back(fake::Piece{reset ? fake::Piece::Kind::kReset : fake::Piece::Kind::kClose, 0, {}});
  b.wire = std::move(sent);
  return b;
}

Proof Examine(const Bytes& wire) {
  Proof p;
  if (wire.size() < 5 || wire[0] < 4 || static_cast<size_t>(wire[0]) + 1 > wire.size()) return p;
  const size_t n = static_cast<size_t>(wire[0]) + 1;
  if (Crc(wire.data(), n) != 0) return p;
  p.frame = true;
  p.status = wire[2];
  p.payload.assign(wire.begin() + 3, wire.begin() + static_cast<std::ptrdiff_t>(n - 2));
  return p;
}

}  // namespace vorlex::fuzz
