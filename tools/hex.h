// Hex bytes and numbers as a person types and reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// "05 FF 00": two upper-case digits per byte, one space between bytes.
std::string Hex(const unsigned char* bytes, std::size_t n);
inline std::string Hex(const std::vector<unsigned char>& bytes) { return Hex(bytes.data(), bytes.size()); }

// The bytes as text, '.' for anything not printable ASCII.
std::string Printable(const unsigned char* bytes, std::size_t n);

// Pairs of hex digits; spaces, ':' and '-' may separate the bytes ("0123", "01 23", "01:23").
// Nothing on any other character, a group with an odd number of digits, or no digit at all.
std::optional<std::vector<unsigned char>> ParseHex(std::string_view text);

// A whole number in decimal, or hex with a 0x prefix, within [low, high]; nothing otherwise.
std::optional<long> ParseNumber(std::string_view text, long low, long high);

}  // namespace cli
