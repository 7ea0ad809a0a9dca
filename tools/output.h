// What a command prints: one line of text per card, tag, event or result, or with --json the same
// as one JSON object per line, with stable field names (README, "Machine-readable output").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// One JSON object, its fields in the order they were added.
class Record {
 public:
  Record& Str(std::string_view key, std::string_view text);
  Record& Int(std::string_view key, long long value);
  Record& Bool(std::string_view key, bool value);
  // The bytes as the text form shows them: "04 15 9E".
  Record& Hex(std::string_view key, const unsigned char* bytes, std::size_t n);
  Record& Hex(std::string_view key, const std::vector<unsigned char>& bytes) {
    return Hex(key, bytes.data(), bytes.size());
  }
  Record& Raw(std::string_view key, std::string_view json);  // a value already in JSON
  std::string Json() const { return "{" + body_ + "}"; }
  bool Has(std::string_view key) const;

 private:
  void Key(std::string_view key);
  std::string body_;
  std::vector<std::string> keys_;
};

// A JSON string literal of the text; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// --json was given: records go out as JSON, text lines are not printed. `command` names the run's
// command in every line.
bool JsonOutput();
void SetJsonOutput(bool on, std::string command = "");

// What a JSON line is: every line starts {"command": ..., "kind": ...} and the kind's fields follow.
inline constexpr const char *kKindResult = "result", *kKindEvent = "event", *kKindError = "error",
                            *kKindNote = "note";

// The record as one JSON line of that kind, with its newline, on standard output.
void EmitJson(const char* kind, const Record& record);

// Prints the record (with --json; an "event" record is of kind event, any other of kind result) or
// the text line (without).
void Emit(const Record& record, const std::string& text);

}  // namespace cli
