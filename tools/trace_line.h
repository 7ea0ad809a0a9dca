// One line of the library's trace log: "[14:05:09 007]; W ; 05 FF 00 00 85 AB ; ".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A byte the log shows as "**" (a key byte the library does not write in the clear).
inline constexpr int kMaskedByte = -1;

struct TraceLine {
  std::string time;        // "14:05:09.007"
  char direction = 'W';    // 'W' sent to the reader, 'R' received from it, 'D' discarded before a request
  std::vector<int> bytes;  // 0-255, or kMaskedByte
};

// Nothing when the text is not a trace line. A carriage return at the end is ignored.
std::optional<TraceLine> ParseTraceLine(std::string_view text);

}  // namespace cli
