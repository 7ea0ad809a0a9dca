// The value-block format of Mifare Classic: value, inverted value, value (each 32 bits, least
// significant byte first), then the address byte, its inverse, the address, its inverse.
#pragma once

#include <cstdint>
#include <optional>

#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

Block ValueBlock(int32_t value, uint8_t addr);
// The value of a block in value-block format; nullopt when its copies disagree.
std::optional<int32_t> BlockValue(const Block& block);
// The address byte a value block carries (meaningful only for a block BlockValue accepts).
inline uint8_t BlockValueAddr(const Block& block) { return block[12]; }

}  // namespace vorlex::sim::iso14443a
