/*
 * Builds and checks 16-byte value blocks. Both directions go through the same byte order, so
 * BlockValue returns what ValueBlock stored, negative values included.
 */
#include "iso14443a/value_block.h"

namespace vorlex::sim::iso14443a {
namespace {

uint32_t Word(const Block& b, int at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void PutWord(Block& b, int at, uint32_t w) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

Block ValueBlock(int32_t value, uint8_t addr) {
  Block b{};
  const auto v = static_cast<uint32_t>(value);
  PutWord(b, 0, v);
  PutWord(b, 4, ~v);
  PutWord(b, 8, v);
  // Address 5 gives 05 FA 05 FA in bytes 12-15.
  const auto inv = static_cast<uint8_t>(~addr);
  b[12] = addr;
  b[13] = inv;
  b[14] = addr;
  b[15] = inv;
  return b;
}

std::optional<int32_t> BlockValue(const Block& b) {
  const uint32_t v = Word(b, 0);
  if (Word(b, 4) != ~v || Word(b, 8) != v) return std::nullopt;
  // The cast matters: ~ works on an int, so without it the comparison with a byte would never
  // match.
  if (b[14] != b[12] || b[13] != static_cast<uint8_t>(~b[12]) || b[15] != b[13]) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace vorlex::sim::iso14443a
