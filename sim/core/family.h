// One card protocol the reader runs, with its cards in the field.
#pragma once

#include <vector>

#include "core/frame.h"
#include "core/mode.h"
#include "core/reader_state.h"

namespace vorlex::sim {

class Family {
 public:
  virtual ~Family() = default;
  virtual Mode mode() const = 0;
  // Answers one request routed to it; several frames for a multi-frame answer; empty = reader silent.
  // Runs under Reader::mutex(). The reader puts its own address into every frame.
  virtual std::vector<Answer> Handle(const Request& req, ReaderState& reader) = 0;
  // The field was switched off, or the reader changed protocol: the cards lose power and with it
  // their session state (selection, authentication, quiet). Memories stay.
  virtual void FieldReset() {}
};

}  // namespace vorlex::sim
