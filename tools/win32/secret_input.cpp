#include <windows.h>

#include <cstdio>
#include <iostream>

#include "../secret.h"

namespace cli {

namespace {

// Switches the console's echo off for as long as it lives.
class EchoOff {
 public:
  EchoOff() : console_(GetStdHandle(STD_INPUT_HANDLE)), on_(GetConsoleMode(console_, &saved_) != 0) {
    if (on_) on_ = SetConsoleMode(console_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~EchoOff() {
    if (on_) SetConsoleMode(console_, saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE console_;
  DWORD saved_ = 0;
  bool on_;
};

bool InputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& out) {
  if (!InputIsConsole()) return static_cast<bool>(std::getline(std::cin, out));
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
