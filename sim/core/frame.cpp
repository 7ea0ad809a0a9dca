#include "core/frame.h"

#include <algorithm>

namespace vorlex::sim {

uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

void AppendCrc(Bytes& frame) {
  const uint16_t crc = Crc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

std::optional<Request> ParseRequest(const Bytes& raw) {
  // Comes before any other indexing: 6 bytes is a request without data, which makes raw[3] and the
  // end() - 2 below valid.
  if (raw.size() < 6 || raw[0] != raw.size() - 1) return std::nullopt;
  if (Crc16(raw.data(), raw.size()) != 0) return std::nullopt;
  Request req;
  req.address = raw[1];
  req.command = raw[2];
  req.state = raw[3];
  req.data.assign(raw.begin() + 4, raw.end() - 2);
  req.raw = raw;
  return req;
}

Bytes EncodeAnswer(uint8_t address, const Answer& answer) {
  const size_t n = std::min(answer.payload.size(), kMaxAnswerPayload);
  Bytes frame;
  frame.reserve(n + 5);
  frame.push_back(static_cast<uint8_t>(n + 4));
  frame.push_back(address);
  frame.push_back(answer.status);
  frame.insert(frame.end(), answer.payload.begin(), answer.payload.begin() + static_cast<std::ptrdiff_t>(n));
  AppendCrc(frame);
  return frame;
}

Bytes EncodeRequest(uint8_t address, uint8_t command, uint8_t state, const Bytes& data) {
  constexpr size_t kMaxData = 255 - 5;
  const size_t n = std::min(data.size(), kMaxData);
  // Sized once and filled in place (GCC 12 misreads an insert into a brace-initialised vector).
  Bytes frame(4 + n);
  frame[0] = static_cast<uint8_t>(5 + n);
  frame[1] = address;
  frame[2] = command;
  frame[3] = state;
  std::copy_n(data.begin(), n, frame.begin() + 4);
  AppendCrc(frame);
  return frame;
}

}  // namespace vorlex::sim
