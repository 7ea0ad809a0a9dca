// What the ISO14443B and SRI commands share when they hand answer bytes back: the answer must
// carry them.
#pragma once

#include "link/command.h"

namespace vorlex::iso14443b {

// RunCommand for a command that copies `answer_bytes` bytes out of a status-0 answer. A shorter
// one writes nothing and gives RESULT_BAD_RESPONSE, so that no caller takes the CRC or bytes an
// earlier answer left in RxFrame for card data.
template <class OnOk>
int RunForAnswer(const unsigned char* ComAdr, const link::Request& request, int port, link::StatusRule rule,
                 int answer_bytes, OnOk&& on_ok) {
  bool too_short = false;
  const int status = link::RunCommand(ComAdr, request, port, rule, [&](const link::Reply& reply) {
    if (reply.payload_size() < answer_bytes)
      too_short = true;
    else
      on_ok(reply);
  });
  return too_short ? RESULT_BAD_RESPONSE : status;
}

}  // namespace vorlex::iso14443b
