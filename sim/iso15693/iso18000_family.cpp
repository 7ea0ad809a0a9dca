/*
 * Answers an inventory request with the tags in the field, as a sequence of frames built in one
 * call. Handle refuses a malformed request first, then turns each tag into a length-prefixed
 * record and cuts it into pieces of at most kFrameData bytes. The status of a frame tells the host
 * whether the next one continues this record or starts another, and kOk ends the sequence.
 */
#include "iso15693/iso18000_family.h"

#include <algorithm>

#include "core/status.h"
#include "iso15693/vicinity_status.h"

namespace vorlex::sim {
namespace {

constexpr uint8_t kFamilyCode = 0x30;
constexpr uint8_t kInventoryEpc = 0x01, kInventoryWithMemory = 0x02;

Answer Status(uint8_t status) { return Answer{status, {}}; }

Bytes Record(const Iso18000Tag& tag, bool with_memory) {
  Bytes r{static_cast<uint8_t>(tag.epc.size())};
  r.insert(r.end(), tag.epc.begin(), tag.epc.end());
  if (with_memory) {
    r.push_back(static_cast<uint8_t>(tag.memory.size()));
    r.insert(r.end(), tag.memory.begin(), tag.memory.end());
  }
  return r;
}

}  // namespace

std::vector<Answer> Iso18000Family::Handle(const Request& req, ReaderState&) {
  if (req.state != kFamilyCode || !req.data.empty()) return {Status(status::kBadParameter)};
  if (req.command != kInventoryEpc && req.command != kInventoryWithMemory)
    return {Status(status::kUnknownCommand)};
  if (tags_.empty()) return {Status(status::kNoCard)};

  // Each tag's record starts a frame; a record too long for one frame goes on in the next.
  // Frame payload: [tags whose record ends in this frame, tag data].
  std::vector<Answer> frames;
  for (size_t t = 0; t < tags_.size(); ++t) {
    const Bytes record = Record(tags_[t], req.command == kInventoryWithMemory);
    // A record holds at least its length byte, so each tag yields a frame. An 86-byte record gives
    // 64 bytes, then 22.
    for (size_t at = 0; at < record.size(); at += kFrameData) {
      const size_t n = std::min(kFrameData, record.size() - at);
      const bool record_ends = at + n == record.size();
      Answer frame{record_ends ? status::kMoreFrames : status::kRecordContinues,
                   {record_ends ? uint8_t{1} : uint8_t{0}}};
      frame.payload.insert(frame.payload.end(), record.begin() + static_cast<std::ptrdiff_t>(at),
                           record.begin() + static_cast<std::ptrdiff_t>(at + n));
      frames.push_back(std::move(frame));
    }
  }
  // The last frame was marked kMoreFrames because its record ends there; nothing follows it, so
  // kOk replaces that.
  frames.back().status = status::kOk;
  return frames;
}

}  // namespace vorlex::sim
