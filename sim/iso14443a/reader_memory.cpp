#include "iso14443a/reader_memory.h"

#include <algorithm>

#include "iso14443a/commands.h"
#include "iso14443a/error_codes.h"

namespace vorlex::sim::iso14443a {
namespace {

constexpr size_t kStoredSectors = ReaderState::kKeySlots / 2;
// The most data bytes one answer frame carries.
constexpr size_t kMaxAnswerData = 251;

Answer LoadKey(const Bytes& d, ReaderState& reader) {
  // Key type, sector, six key bytes.
  if (d.size() != 2 + ReaderState::kKeySize) return BadParameter();
  const auto type = KeyTypeFromByte(d[0]);
  if (!type || d[1] >= kStoredSectors) return BadParameter();
  std::copy(d.begin() + 2, d.end(), reader.key_store[KeySlot(*type, d[1])].begin());
  return Done();
}

Answer ReadE2(const Bytes& d, const ReaderState& reader) {
  if (d.size() != 2) return BadParameter();
  const size_t addr = d[0], count = d[1];
  if (count > kMaxAnswerData || addr + count > ReaderState::kE2Size) return BadParameter();
  return Done(Bytes(reader.e2.begin() + addr, reader.e2.begin() + addr + count));
}

Answer WriteE2(const Bytes& d, ReaderState& reader) {
  if (d.size() < 2 || d.size() != 2u + d[1]) return BadParameter();
  const size_t addr = d[0], count = d[1];
  if (addr + count > ReaderState::kE2Size) return BadParameter();
  std::copy(d.begin() + 2, d.end(), reader.e2.begin() + addr);
  return Done();
}

}  // namespace

std::optional<KeyType> KeyTypeFromByte(uint8_t byte) {
  if (byte == 0x60) return KeyType::A;
  if (byte == 0x61) return KeyType::B;
  return std::nullopt;
}

size_t KeySlot(KeyType type, size_t sector) {
  return 2 * (sector % kStoredSectors) + (type == KeyType::B ? 1 : 0);
}

Answer ReaderMemory(const Request& req, ReaderState& reader) {
  switch (req.command) {
    case kLoadKey:
      return LoadKey(req.data, reader);
    case kReadE2:
      return ReadE2(req.data, reader);
    case kWriteE2:
      return WriteE2(req.data, reader);
    default:
      return Answer{status::kUnknownCommand, {}};
  }
}

}  // namespace vorlex::sim::iso14443a
