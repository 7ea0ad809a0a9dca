#include "output.h"

#include <cstdio>

#include "hex.h"
#include "progress.h"

namespace cli {

namespace {

bool json_output = false;
std::string json_command;

// The length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x06 ? 2 : (b >> 4) == 0x0E ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
    i += n;
  }
  return out + "\"";
}

void Record::Key(std::string_view key) {
  keys_.emplace_back(key);
  if (!body_.empty()) body_ += ',';
  body_ += JsonString(key) + ':';
}

Record& Record::Str(std::string_view key, std::string_view text) {
  Key(key);
  body_ += JsonString(text);
  return *this;
}

Record& Record::Int(std::string_view key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

Record& Record::Bool(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

Record& Record::Hex(std::string_view key, const unsigned char* bytes, std::size_t n) {
  return Str(key, cli::Hex(bytes, n));
}

Record& Record::Raw(std::string_view key, std::string_view json) {
  Key(key);
  body_ += json;
  return *this;
}

bool Record::Has(std::string_view key) const {
  for (const std::string& k : keys_)
    if (k == key) return true;
  return false;
}

bool JsonOutput() { return json_output; }
void SetJsonOutput(bool on, std::string command) {
  json_output = on;
  json_command = std::move(command);
}

void EmitJson(const char* kind, const Record& record) {
  ClearProgressLine();
  Record line;
  line.Str("command", json_command).Str("kind", kind);
  const std::string head = line.Json(), body = record.Json();
  // {"command":..,"kind":..} and the record's fields in one object.
  std::printf("%s%s%s\n", head.substr(0, head.size() - 1).c_str(), body.size() > 2 ? "," : "",
              body.substr(1).c_str());
  std::fflush(stdout);
}

void Emit(const Record& record, const std::string& text) {
  if (json_output) return EmitJson(record.Has("event") ? kKindEvent : kKindResult, record);
  ClearProgressLine();
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace cli
