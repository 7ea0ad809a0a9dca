#include "log.h"

#include <cstdio>
#include <mutex>

namespace vorlexd {

void Log(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "vorlexd: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace vorlexd
