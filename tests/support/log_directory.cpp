#include "support/log_directory.h"

#include <fstream>
#include <sstream>

#include "support/system.h"

namespace vorlex::test {

namespace fs = std::filesystem;

void LogDirectory::SetUp() {
  dir_ = fs::temp_directory_path() / (prefix_ + std::to_string(ProcessId()));
  fs::create_directories(dir_);
  old_ = fs::current_path();
  fs::current_path(dir_);
}

void LogDirectory::TearDown() {
  fs::current_path(old_);
  fs::remove_all(dir_);
}

std::string LogDirectory::AllLogs() {
  std::string all;
  for (const auto& e : fs::directory_iterator(".")) {
    if (e.path().extension() != ".log") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

}  // namespace vorlex::test
