#include "support/mode_fixture.h"

#include "vorlex.h"

namespace vorlex::test {

void ReaderInMode::SetUp() {
  ASSERT_EQ(r.Open(), RESULT_OK);
  adr = r.adr;
  if (change_to_ != nullptr) {
    ASSERT_EQ(change_to_(&adr, port), RESULT_OK);
  }
  r.TakeRequests();
}

std::string ReaderInMode::Sent() {
  auto requests = r.TakeRequests();
  if (requests.size() == 1) return Hex(requests[0]);
  std::string count = std::to_string(requests.size());
  return "(" + count + " frames)";
}

}  // namespace vorlex::test
