#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "../secret.h"

namespace cli {

namespace {

// Switches the terminal's echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() : on_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!on_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (on_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool on_;
};

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& out) {
  if (!isatty(STDIN_FILENO)) return static_cast<bool>(std::getline(std::cin, out));
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  bool got;
  {
    EchoOff quiet;
    got = static_cast<bool>(std::getline(std::cin, out));
  }
  std::fprintf(stderr, "\n");
  return got;
}

}  // namespace cli
