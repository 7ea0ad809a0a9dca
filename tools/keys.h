// Keys come from standard input only, one a line (a terminal gets a prompt and no echo): a key on
// the command line can be read by every user of the machine and stays in the shell's history.
// They are wiped from memory once used and never printed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"

namespace cli {

class Keys {
 public:
  Keys() = default;
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
  ~Keys();

  // Reads keys of `size` bytes: one from a terminal, else every line up to the end of the input
  // (at most `max`). Refuses a key given on the command line as the value of `option`. False
  // after a usage error.
  bool Read(const Args& args, std::size_t size, std::size_t max, const char* what,
            std::string_view option = "--key");

  const std::vector<std::vector<unsigned char>>& all() const { return keys_; }
  unsigned char* first() { return keys_.front().data(); }

 private:
  std::vector<std::vector<unsigned char>> keys_;
};

}  // namespace cli
