#include "commands.h"

#include "hex.h"
#include "result.h"

namespace cli {

std::optional<int> NumberArg(const Args& args, const std::string& text, const char* what, long low,
                             long high) {
  const auto v = ParseNumber(text, low, high);
  if (!v) {
    UsageError(args.command, "'" + text + "' is not " + what);
    return std::nullopt;
  }
  return static_cast<int>(*v);
}

}  // namespace cli
