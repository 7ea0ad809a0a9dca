// What every ISO14443A command shares: state byte 0x10 (the family code) in the request, and a
// card error reported as status 0x10 with its code in answer byte 3.
#pragma once

#include <utility>

#include "link/command.h"

namespace vorlex::iso14443a {

// A request of the family with its command byte; the parameter bytes follow.
inline link::Request Command(int command) { return link::Request(command, link::kIso14443A); }

// The whole command over the family's status rule. On status 0 `on_ok(reply)` copies out, once
// the answer is known to carry at least `answer_bytes` bytes; a shorter one writes nothing and
// gives RESULT_BAD_RESPONSE, so that no caller takes CRC or stale bytes for card data.
template <class OnOk>
int Run(const unsigned char* ComAdr, const link::Request& request, unsigned char* ErrorCode, int port,
        int answer_bytes, OnOk&& on_ok) {
  return link::RunCommand(ComAdr, request, port, link::FamilyError(link::kIso14443A, ErrorCode), answer_bytes,
                          std::forward<OnOk>(on_ok));
}

// A command that brings back nothing but its status.
inline int Run(const unsigned char* ComAdr, const link::Request& request, unsigned char* ErrorCode,
               int port) {
  return link::RunCommand(ComAdr, request, port, link::FamilyError(link::kIso14443A, ErrorCode));
}

// ISO14443ATransparentCmd for the layers above, on `connection`, whose lock the caller holds (the
// context its command found at its start: never the index looked up again), with the bytes of Data
// that `secret` marks (a key they put in a block for the card) kept out of the trace log and wiped
// from TxFrame once sent. A context that is no longer its index's sends nothing and fails as a
// closed index does.
int Transparent(link::Context& connection, const unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                unsigned char* RespLen, const unsigned char* Data, unsigned char* Response,
                unsigned char* ErrorCode, int port, const link::SecretMask& secret);

}  // namespace vorlex::iso14443a
