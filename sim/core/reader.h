// The virtual reader: its settings, the reader-control command, and one family per protocol mode.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/family.h"
#include "core/frame.h"
#include "core/reader_state.h"

namespace vorlex::sim {

class Reader {
 public:
  // Guards state() and every family with its cards. Handle() takes it; so must anyone else who
  // reads or changes the reader or its cards while a server runs.
  std::mutex& mutex() { return mutex_; }

  ReaderState& state() { return state_; }

  // Adds (or replaces) the family for its mode. Call while building the reader, or under mutex().
  void AddFamily(std::unique_ptr<Family> family);
  Family* family(Mode mode);
  // The family for `mode` as its concrete type, or nullptr.
  template <class T>
  T* family_as(Mode mode) {
    return dynamic_cast<T*>(family(mode));
  }

  // Answers one request as the reader would: nothing for a request to another address, else the
  // frames to send with the reader's address. Takes mutex().
  std::vector<Answer> Handle(const Request& req);

  struct Reply {
    uint8_t address = 0;  // the address the frames go out with: the old one when the request changed it
    std::vector<Answer> frames;
  };
  // Handle() with the address to answer from. Takes mutex().
  Reply Respond(const Request& req);

 private:
  Answer Control(const Request& req);
  void SwitchMode(Mode mode);
  void ResetField();

  std::mutex mutex_;
  ReaderState state_;                                 // guarded by mutex_
  std::map<Mode, std::unique_ptr<Family>> families_;  // guarded by mutex_
};

}  // namespace vorlex::sim
