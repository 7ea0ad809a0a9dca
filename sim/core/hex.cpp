/*
 * Converts between hex text and bytes; ToHex writes upper case with single spaces, a form ParseHex
 * reads back.
 */
#include "core/hex.h"

#include <stdexcept>

namespace vorlex::sim {
namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bytes ParseHex(std::string_view text) {
  Bytes out;
  // The first digit of an unfinished byte, or -1 between bytes. For "E0" it holds 14, then 14 << 4
  // | 0 gives 224 and it returns to -1.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '-') {
      // Separators may lead, trail or repeat, but not split a pair: "E 0" throws.
      if (high >= 0) throw std::runtime_error("hex \"" + std::string(text) + "\": a byte needs two digits");
      continue;
    }
    const int d = Digit(c);
    if (d < 0)
      throw std::runtime_error("hex \"" + std::string(text) + "\": '" + std::string(1, c) +
                               "' is no hex digit");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) throw std::runtime_error("hex \"" + std::string(text) + "\": odd number of digits");
  return out;
}

std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace vorlex::sim
