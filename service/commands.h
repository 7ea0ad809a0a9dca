// The commands a reader takes over MQTT: a request object in, a reply object out. They run on the
// reader's command thread, one at a time, beside its card monitor.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "key_files.h"

namespace vorlexd {

// A command refused or failed: `error` is the reply's short reason, `result` the library's result
// (-1: none).
struct CommandError : std::runtime_error {
  CommandError(std::string error_, const std::string& text, int result_ = -1)
      : std::runtime_error(text), error(std::move(error_)), result(result_) {}
  std::string error;
  int result;
};

struct ReaderLink {
  int port;               // the library's port index
  unsigned char address;  // the reader's bus address
};

// Runs request["command"] on the reader; throws CommandError. The reply carries "ok": true.
nlohmann::json RunCommand(const ReaderLink& link, const nlohmann::json& request, const KeyStore& keys);

// The reply to a failure: {"ok": false, "error", "text"[, "result", "name"]}.
nlohmann::json ErrorReply(const CommandError& e);

// The reader's information block as the status message shows it; throws CommandError.
nlohmann::json ReaderInfo(const ReaderLink& link);

}  // namespace vorlexd
