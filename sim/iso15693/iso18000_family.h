// The reader's ISO18000-3 mode 3 mode: an inventory answered as a sequence of frames.
#pragma once

#include <vector>

#include "core/family.h"

namespace vorlex::sim {

struct Iso18000Tag {
  static constexpr size_t kMaxEpc = 62;
  static constexpr size_t kMaxMemory = 255;

  Bytes epc;     // 1-62 bytes
  Bytes memory;  // user memory, 0-255 bytes
};

class Iso18000Family : public Family {
 public:
  // Tag data bytes per frame at most; a longer tag record is cut across frames.
  static constexpr size_t kFrameData = 64;

  Mode mode() const override { return Mode::Iso18000_3M3; }
  std::vector<Answer> Handle(const Request& req, ReaderState& reader) override;

  // Guarded by Reader::mutex().
  std::vector<Iso18000Tag>& tags() { return tags_; }

 private:
  std::vector<Iso18000Tag> tags_;
};

}  // namespace vorlex::sim
