// What the reader layer keeps of a connection: the protocol mode the last mode change set, so
// that a card monitor can leave out a change to the mode already set.
#pragma once

#include "link/state.h"

namespace vorlex::reader {

struct ModeState final : link::LayerState {
  // The state byte of the last change the reader confirmed; 0 when it is not known (a fresh
  // connection, or a change without a clear answer).
  int mode = 0;
};

// The connection's reader mode; the caller holds the connection's lock.
inline int& ReaderModeOf(link::Context& connection) { return connection.State<ModeState>().mode; }

}  // namespace vorlex::reader
