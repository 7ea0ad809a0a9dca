// The reader's ICODE UID mode: tags that report a 19-byte record, take writes into it and can be
// destroyed with their 3-byte code.
#pragma once

#include <vector>

#include "core/family.h"

namespace vorlex::sim {

struct IcodeUidTag {
  static constexpr size_t kRecordSize = 19;
  static constexpr size_t kUidSize = 8;  // the record's first bytes: fixed at manufacture
  static constexpr size_t kCodeSize = 3;

  Bytes record;            // 19 bytes: the UID, then the writable part
  Bytes destroy_code;      // 3 bytes
  bool destroyed = false;  // a destroyed tag never answers again
};

class IcodeUidFamily : public Family {
 public:
  Mode mode() const override { return Mode::IcodeUid; }
  std::vector<Answer> Handle(const Request& req, ReaderState& reader) override;

  // Guarded by Reader::mutex().
  std::vector<IcodeUidTag>& tags() { return tags_; }

 private:
  std::vector<IcodeUidTag> tags_;
};

}  // namespace vorlex::sim
