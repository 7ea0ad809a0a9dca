// Pieces of the example program, one per card family.
#pragma once

#include <cstdio>
#include <string>

#include "vorlex.h"

namespace demo {

// The connection every section uses.
struct Link {
  unsigned char adr;
  int port;
};

std::string Hex(const unsigned char* bytes, int n);
// Prints "  <what>: ok" or "  <what>: result 0xNN (<name>)"; returns true on RESULT_OK.
bool Report(const char* what, int result);

// Each section switches the reader to its protocol and shows a few commands; false on a failure.
bool Reader(Link& link);
bool Iso15693(Link& link);
bool Iso14443B(Link& link);
bool Iso14443A(Link& link);
bool Desfire(Link& link);

}  // namespace demo
