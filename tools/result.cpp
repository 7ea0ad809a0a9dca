#include "result.h"

#include <cstdio>

#include "vorlex.h"

namespace cli {

namespace {

struct Code {
  int value;
  const char* name;
  const char* text;
};

// The library's own list, so a code added there is named here too.
constexpr Code kCodes[] = {
#define CLI_RESULT_ENTRY(name, value, text) {value, #name, text},
    VORLEX_RESULT_CODES(CLI_RESULT_ENTRY)
#undef CLI_RESULT_ENTRY
};

const Code* Find(int result) {
  for (const Code& c : kCodes)
    if (c.value == result) return &c;
  return nullptr;
}

}  // namespace

const char* ResultName(int result) {
  const Code* c = Find(result);
  return c != nullptr ? c->name : nullptr;
}

std::string DescribeResult(int result) {
  char buf[256];
  if (const Code* c = Find(result))
    std::snprintf(buf, sizeof buf, "%s (0x%02X: %s)", c->name, result, c->text);
  else
    std::snprintf(buf, sizeof buf, "reader status 0x%02X", result);
  return buf;
}

int Fail(const std::string& what, int result, int card_error_status, unsigned char error_code) {
  if (card_error_status >= 0 && result == card_error_status)
    std::fprintf(stderr, "vorlex: %s: the card refused, error code 0x%02X (status 0x%02X)\n", what.c_str(),
                 error_code, result);
  else
    std::fprintf(stderr, "vorlex: %s: %s\n", what.c_str(), DescribeResult(result).c_str());
  return kExitFailure;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "vorlex: %s\nTry 'vorlex %s--help'.\n", message.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

}  // namespace cli
