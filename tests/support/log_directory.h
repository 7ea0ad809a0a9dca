// Test fixture: each test runs in a fresh directory of its own, since the trace log's probe file and
// its logs live in the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace vorlex::test {

class LogDirectory : public ::testing::Test {
 protected:
  // The directory is <temp>/<prefix><pid>; it is removed again after the test.
  explicit LogDirectory(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override;
  void TearDown() override;
  // Every *.log file of the current directory, one after another.
  static std::string AllLogs();

 private:
  std::string prefix_;
  std::filesystem::path dir_, old_;
};

}  // namespace vorlex::test
