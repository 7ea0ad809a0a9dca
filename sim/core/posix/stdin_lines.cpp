// Standard input on POSIX: polled, so that the reader can stop it between lines.
#include "core/stdin_lines.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vorlex::sim {

struct StdinLines::State {
  std::atomic<bool> stop{false};
  std::thread thread;
};

StdinLines::StdinLines(std::function<void(const std::string&)> on_line) : state_(std::make_unique<State>()) {
  state_->thread = std::thread([state = state_.get(), on_line = std::move(on_line)] {
    std::string pending;
    while (!state->stop) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) return;  // the end of the input: no more lines
      pending.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string line = pending.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) on_line(line);
      }
    }
  });
}

StdinLines::~StdinLines() {
  state_->stop = true;
  state_->thread.join();
}

}  // namespace vorlex::sim
