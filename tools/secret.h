// Clearing secrets (keys) from memory once they have served.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Overwrites n bytes with zeros in a way the compiler does not drop as a dead store.
inline void Wipe(void* p, std::size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n-- > 0) *b++ = 0;
}

inline void Wipe(std::string& s) {
  Wipe(s.data(), s.size());
  s.clear();
}

}  // namespace cli

namespace cli {

// Reads one line from standard input into out. When standard input is a terminal the prompt goes to
// standard error and what is typed is not shown. False at the end of the input.
bool ReadSecretLine(const char* prompt, std::string& out);

}  // namespace cli
