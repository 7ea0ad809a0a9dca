#include "trace_line.h"

#include <cctype>

#include "hex.h"

namespace cli {

namespace {

// Splits at blanks.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool AllDigits(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "14:05:09 007" -> "14:05:09.007"
std::optional<std::string> ParseTime(std::string_view t) {
  if (t.size() != 12 || t[2] != ':' || t[5] != ':' || t[8] != ' ') return std::nullopt;
  if (!AllDigits(t.substr(0, 2), 2) || !AllDigits(t.substr(3, 2), 2) || !AllDigits(t.substr(6, 2), 2) ||
      !AllDigits(t.substr(9, 3), 3))
    return std::nullopt;
  std::string s(t);
  s[8] = '.';
  return s;
}

}  // namespace

std::optional<TraceLine> ParseTraceLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty() || text[0] != '[') return std::nullopt;
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  TraceLine line;
  const auto time = ParseTime(text.substr(1, close - 1));
  if (!time) return std::nullopt;
  line.time = *time;

  // After the time: ";", the direction tag written as "W ;", "R ;" or "D ;" (bytes that waited on a
  // TCP connection and were thrown away before a request), the bytes, and a closing ";".
  const auto words = Words(text.substr(close + 1));
  if (words.size() < 4 || words[0] != ";" || (words[1] != "W" && words[1] != "R" && words[1] != "D") ||
      words[2] != ";" || words.back() != ";")
    return std::nullopt;
  line.direction = words[1][0];
  for (std::size_t i = 3; i + 1 < words.size(); ++i) {
    if (words[i] == "**") {
      line.bytes.push_back(kMaskedByte);
      continue;
    }
    const auto byte = words[i].size() == 2 ? ParseHex(words[i]) : std::nullopt;
    if (!byte) return std::nullopt;
    line.bytes.push_back((*byte)[0]);
  }
  return line;
}

}  // namespace cli
