// Hex text for byte strings, as card decks write UIDs, keys and memory contents.
#pragma once

#include <string>
#include <string_view>

#include "core/frame.h"

namespace vorlex::sim {

// "E0 04 01 00" or "E0040100" (spaces, ':' and '-' between bytes are ignored). Throws
// std::runtime_error for anything else, such as an odd number of digits.
Bytes ParseHex(std::string_view text);

// "E0 04 01 00"
std::string ToHex(const Bytes& bytes);

}  // namespace vorlex::sim
