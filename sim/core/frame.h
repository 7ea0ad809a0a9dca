// Reader frames on the wire: requests from the host, answers from the reader, both closed by CRC-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlex::sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial 0xFFFF, no final xor. Appended low byte first,
// so the CRC over a whole intact frame, its two CRC bytes included, is 0.
uint16_t Crc16(const uint8_t* data, size_t size);

// Appends the CRC of `frame` to it, low byte first.
void AppendCrc(Bytes& frame);

// [len, address, command, state, data..., crc lo, crc hi]
struct Request {
  uint8_t address = 0;
  uint8_t command = 0;
  uint8_t state = 0;
  Bytes data;
  Bytes raw;  // the whole frame as received
};

// A request whose length byte is raw.size()-1 and at least 5 and whose CRC checks; nullopt otherwise.
std::optional<Request> ParseRequest(const Bytes& raw);

// [len, address, status, payload..., crc lo, crc hi]
struct Answer {
  uint8_t status = 0;
  Bytes payload;
};

// The most payload an answer frame carries: its length byte counts to 255.
inline constexpr size_t kMaxAnswerPayload = 255 - 4;
// The wire form of one answer frame. The payload is cut at 251 bytes, the most a length byte can carry.
Bytes EncodeAnswer(uint8_t address, const Answer& answer);

// The wire form of a request, for clients and tests (data cut at 250 bytes): [len, address, command, state,
// data..., crc].
Bytes EncodeRequest(uint8_t address, uint8_t command, uint8_t state, const Bytes& data = {});

}  // namespace vorlex::sim
