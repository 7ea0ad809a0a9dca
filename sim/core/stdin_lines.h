// Lines typed (or piped) on the emulator program's standard input, handed to a callback one by one
// on a thread of their own until the input ends or the reader goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vorlex::sim {

class StdinLines {
 public:
  explicit StdinLines(std::function<void(const std::string&)> on_line);
  ~StdinLines();
  StdinLines(const StdinLines&) = delete;
  StdinLines& operator=(const StdinLines&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vorlex::sim
