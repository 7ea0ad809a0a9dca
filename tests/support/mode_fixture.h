// Test fixture: one emulated reader on a pseudo-terminal, opened and put into a family's protocol
// mode before each test, with the recording emptied, so that a test sees only its own frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "support/sim_fixture.h"
#include "vorlex.h"

namespace vorlex::test {

class ReaderInMode : public ::testing::Test {
 protected:
  // One of the ChangeTo... exports; nullptr leaves the reader in the mode it starts in.
  using ChangeTo = int(VORLEX_CALL*)(unsigned char* ComAdr, int port);

  ReaderInMode(int com, ChangeTo change_to, std::shared_ptr<sim::Reader> reader = sim::DefaultReader())
      : r(com, std::move(reader)), port(r.port()), change_to_(change_to) {}
  // Open(), adr from it, change_to; a failing step fails the test before its body runs.
  void SetUp() override;
  // The one frame the last call sent, as hex; "(N frames)" when it sent none or several.
  std::string Sent();

  SerialReader r;
  const int port;
  unsigned char adr = 0;

 private:
  ChangeTo change_to_;
};

}  // namespace vorlex::test
