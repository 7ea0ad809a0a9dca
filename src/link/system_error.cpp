// The per-index failure record behind GetLastSystemError.
#include "link/system_error.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "link/state.h"
#include "platform/platform.h"
#include "vorlex.h"

namespace vorlex::link {
namespace {

struct Failure {
  int error;
  const char* reason;
};

// Kept apart from the port table and its lock: a record is read while another thread opens a port.
struct FailureTable {
  std::mutex lock;
  std::unordered_map<int, Failure> by_port;
};

FailureTable& Failures() {
  static FailureTable table;
  return table;
}

void CopyText(const std::string& text, char* out, int size) {
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void NoteSystemError(int port, int error, const char* reason) {
  FailureTable& t = Failures();
  std::lock_guard<std::mutex> guard(t.lock);
  try {
    t.by_port[port] = Failure{error, reason};
  } catch (...) {
    // Out of memory: the failure goes unrecorded, the call that failed still reports its result.
  }
}

void ClearSystemError(int port) {
  FailureTable& t = Failures();
  std::lock_guard<std::mutex> guard(t.lock);
  t.by_port.erase(port);
}

}  // namespace vorlex::link

int GetLastSystemError(int port, char* Text, int TextSize) {
  using namespace vorlex::link;
  const bool writable = Text != nullptr && TextSize > 0;
  if (port < 0 || port >= kPortCount) {
    if (writable) CopyText("the port index lies outside 0-65535", Text, TextSize);
    return 0;
  }
  Failure failure{0, nullptr};
  {
    FailureTable& t = Failures();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.by_port.find(port);
    if (found != t.by_port.end()) failure = found->second;
  }
  if (writable) {
    try {
      std::string text = failure.reason != nullptr ? failure.reason : "";
      if (failure.error != 0) text += ": " + vorlex::platform::SystemErrorText(failure.error);
      CopyText(text, Text, TextSize);
    } catch (...) {
      CopyText(failure.reason != nullptr ? failure.reason : "", Text, TextSize);
    }
  }
  return failure.error;
}
