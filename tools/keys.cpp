#include "keys.h"

#include <unistd.h>

#include "hex.h"
#include "result.h"
#include "secret.h"

namespace cli {

Keys::~Keys() {
  for (auto& k : keys_) Wipe(k.data(), k.size());
}

bool Keys::Read(const Args& args, std::size_t size, std::size_t max, const char* what,
                std::string_view option) {
  if (const std::string* given = args.Value(option); given != nullptr && *given != "-") {
    const std::string name(option);
    return UsageError(args.command,
                      "keys are not taken on the command line, where other users can read "
                      "them: give " +
                          name + " - (or no " + name + ") and type or pipe the key") == kExitOk;
  }
  const std::string prompt = std::string(what) + " (" + std::to_string(size) + " hex bytes): ";
  const bool terminal = isatty(STDIN_FILENO) != 0;
  std::string line;
  while (keys_.size() < max && ReadSecretLine(prompt.c_str(), line)) {
    auto bytes = ParseHex(line);
    const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
    Wipe(line);
    if (blank) {
      if (terminal) break;
      continue;
    }
    const bool ok = bytes && bytes->size() == size;
    if (ok) keys_.push_back(*bytes);
    if (bytes) Wipe(bytes->data(), bytes->size());
    if (!ok) {
      UsageError(args.command, std::string(what) + ": standard input line " +
                                   std::to_string(keys_.size() + 1) + " is not " + std::to_string(size) +
                                   " hex bytes");
      return false;
    }
    if (terminal) break;
  }
  if (keys_.empty()) {
    UsageError(args.command, std::string(what) + ": none on standard input");
    return false;
  }
  return true;
}

}  // namespace cli
