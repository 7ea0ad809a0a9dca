// The network side of the connections. Not built yet: every network index answers
// RESULT_COMM_ERROR, as an index with no connection does.
#include "link/port_io.h"
#include "vorlex.h"

namespace vorlex::link {

int NetSend(const unsigned char*, unsigned int, int) { return RESULT_COMM_ERROR; }
int NetReceive(unsigned char*, int* count, int) {
  *count = 0;
  return RESULT_COMM_ERROR;
}
void ShutdownNetwork() {}

}  // namespace vorlex::link
