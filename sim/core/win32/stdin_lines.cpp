// Standard input on Windows: a console or pipe read cannot be interrupted, so the thread blocks in
// it and is let go when the reader goes (the program is ending then).
#include "core/stdin_lines.h"

#include <iostream>
#include <thread>

namespace vorlex::sim {

struct StdinLines::State {
  std::thread thread;
};

StdinLines::StdinLines(std::function<void(const std::string&)> on_line) : state_(std::make_unique<State>()) {
  state_->thread = std::thread([on_line = std::move(on_line)] {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) on_line(line);
    }
  });
}

StdinLines::~StdinLines() { state_->thread.detach(); }

}  // namespace vorlex::sim
