// Reader-control commands: command byte 0x00, the state byte selects the function.
#pragma once

#include "link/command.h"

namespace vorlex::reader {

inline constexpr int kReaderControl = 0x00;

// One reader-control command that carries nothing back but its status.
inline int Control(const unsigned char* ComAdr, int state, int port) {
  return link::RunCommand(ComAdr, link::Request(kReaderControl, state), port);
}

}  // namespace vorlex::reader
