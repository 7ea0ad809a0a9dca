/*
 * Answers inventory, write and destroy requests for a set of tags, each a record that starts with
 * its UID. Destroyed tags stay in the list but are skipped by all three commands through the live
 * test. Each request is checked for length before any tag is changed.
 */
#include "iso15693/icode_uid_family.h"

#include <algorithm>

#include "core/status.h"
#include "iso15693/vicinity_status.h"

namespace vorlex::sim {
namespace {

constexpr uint8_t kFamilyCode = 0x20;
constexpr uint8_t kInventory = 0x01, kWrite = 0x02, kDestroy = 0x03;
constexpr size_t kWritable = IcodeUidTag::kRecordSize - IcodeUidTag::kUidSize;
// The number of whole records that fit in 251 bytes of answer data.
constexpr size_t kMaxRecords = 251 / IcodeUidTag::kRecordSize;

Answer Status(uint8_t status) { return Answer{status, {}}; }

}  // namespace

std::vector<Answer> IcodeUidFamily::Handle(const Request& req, ReaderState&) {
  if (req.state != kFamilyCode) return {Status(status::kBadParameter)};
  const Bytes& d = req.data;
  auto live = [](const IcodeUidTag& t) { return !t.destroyed; };
  switch (req.command) {
    case kInventory: {
      if (!d.empty()) return {Status(status::kBadParameter)};
      Bytes records;
      size_t found = 0;
      for (const IcodeUidTag& tag : tags_) {
        // Live tags beyond the limit are left out of the answer without an error.
        if (!live(tag) || found == kMaxRecords) continue;
        records.insert(records.end(), tag.record.begin(), tag.record.end());
        ++found;
      }
      if (found == 0) return {Status(status::kNoCard)};
      return {Answer{status::kOk, std::move(records)}};
    }
    case kWrite: {
      // [Param1 = offset into the writable part, DataLen, data]; every live tag takes it.
      if (d.size() < 2 || d.size() != 2u + d[1]) return {Status(status::kBadParameter)};
      const size_t offset = d[0], n = d[1];
      // Both values come from single bytes, so the sum is at most 510 and cannot wrap.
      if (offset + n > kWritable) return {Status(status::kBadParameter)};
      if (std::none_of(tags_.begin(), tags_.end(), live)) return {Status(status::kNoCard)};
      for (IcodeUidTag& tag : tags_)
        if (live(tag)) std::copy(d.begin() + 2, d.end(), tag.record.begin() + IcodeUidTag::kUidSize + offset);
      return {Status(status::kOk)};
    }
    case kDestroy: {
      if (d.size() != IcodeUidTag::kRecordSize + IcodeUidTag::kCodeSize)
        return {Status(status::kBadParameter)};
      const Bytes record(d.begin(), d.begin() + IcodeUidTag::kRecordSize);
      const Bytes code(d.begin() + IcodeUidTag::kRecordSize, d.end());
      // The whole record must match, including the writable part, so after a write the old record
      // no longer finds the tag.
      auto tag = std::find_if(tags_.begin(), tags_.end(),
                              [&](const IcodeUidTag& t) { return live(t) && t.record == record; });
      if (tag == tags_.end()) return {Status(status::kNoCard)};
      // A wrong code leaves the tag alive and is reported differently from an unknown record.
      if (tag->destroy_code != code) return {Answer{status::kIcodeRefused, {tag_error::kWrongDestroyCode}}};
      tag->destroyed = true;
      return {Status(status::kOk)};
    }
    default:
      return {Status(status::kUnknownCommand)};
  }
}

}  // namespace vorlex::sim
