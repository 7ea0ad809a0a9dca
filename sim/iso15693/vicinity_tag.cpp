/*
 * Emulates how ISO15693 tags react to requests on the air. AirRequest::Parse turns raw bytes into
 * a request, and AirExchange offers a request to each tag in the field. A tag's Receive decides
 * whether the tag is meant and handles silence and deselection, then leaves the command itself to
 * Execute. The power state that one command sets decides which later requests the tag hears. State
 * changes in place without locking, so callers have to serialize their calls.
 */
#include "iso15693/vicinity_tag.h"

#include <algorithm>

#include "iso15693/vicinity_status.h"

namespace vorlex::sim {
namespace {

constexpr size_t kUidSize = 8;

// ISO15693 command codes.
enum : uint8_t {
  kStayQuiet = 0x02,
  kReadSingleBlock = 0x20,
  kWriteSingleBlock = 0x21,
  kLockBlock = 0x22,
  kReadMultipleBlocks = 0x23,
  kSelect = 0x25,
  kResetToReady = 0x26,
  kWriteAfi = 0x27,
  kLockAfi = 0x28,
  kWriteDsfid = 0x29,
  kLockDsfid = 0x2A,
  kGetSystemInformation = 0x2B,
  kGetSecurityStatus = 0x2C,
};

Bytes Ok(Bytes data = {}) {
  data.insert(data.begin(), 0x00);
  return data;
}

Bytes Error(uint8_t code) { return Bytes{0x01, code}; }

}  // namespace

std::optional<AirRequest> AirRequest::Parse(const Bytes& frame) {
  // With the inventory flag set, ISO15693 gives bits 0x10 and 0x20 other meanings, so the select
  // and address flags could not be read from such a frame.
  if (frame.size() < 2 || (frame[0] & kInventoryFlag)) return std::nullopt;
  AirRequest req;
  req.flags = frame[0];
  req.command = frame[1];
  size_t at = 2;
  if (req.flags & kAddressFlag) {
    // An addressed frame needs at least 2 + 8 = 10 bytes. The parameters may be empty; Execute
    // checks their length for each command.
    if (frame.size() < at + kUidSize) return std::nullopt;
    req.uid.assign(frame.begin() + 2, frame.begin() + 2 + kUidSize);
    at += kUidSize;
  }
  req.params.assign(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
  return req;
}

bool Iso15693Tag::AnswersInventory(bool with_afi, uint8_t request_afi) const {
  if (power == Power::Quiet) return false;
  if (!with_afi || request_afi == 0) return true;
  // ISO15693: a request AFI X0 reaches every tag of family X, 0Y every tag of sub-family Y.
  const uint8_t family = request_afi >> 4, sub = request_afi & 0x0F;
  // A zero nibble in the request matches anything. A tag with AFI 0x17 answers 0x10, 0x07 and
  // 0x17, but not 0x18.
  return (family == 0 || family == afi >> 4) && (sub == 0 || sub == (afi & 0x0F));
}

// The address flag takes precedence over the select flag and ignores the power state, so a quiet
// tag can still be reached by its UID, for example to reset it to ready.
bool Iso15693Tag::Hears(const AirRequest& req) const {
  if (req.flags & AirRequest::kAddressFlag) return req.uid == uid;
  if (req.flags & AirRequest::kSelectFlag) return power == Power::Selected;
  return power != Power::Quiet;
}

std::optional<Bytes> Iso15693Tag::Receive(const AirRequest& req) {
  // A select for another tag sends the selected one back to ready.
  if (req.command == kSelect && power == Power::Selected && req.uid != uid) power = Power::Ready;
  // The deselection above has to come before this test: a select addressed to another UID is not
  // heard here, and returning first would leave two tags selected.
  if (!Hears(req)) return std::nullopt;
  const bool addressed = (req.flags & AirRequest::kAddressFlag) != 0;
  if (req.command == kStayQuiet) {
    // Without the UID the command changes nothing, and it stays unanswered either way.
    if (addressed) power = Power::Quiet;
    return std::nullopt;  // stay quiet has no answer
  }
  if (req.command == kSelect && !addressed) return std::nullopt;  // select needs the UID
  return Execute(req);
}

// Does no range check; Execute has to test the blocks first. Two 4-byte blocks with security give
// 1 + 2 x (1 + 4) = 11 bytes, counting the leading 0x00.
Bytes Iso15693Tag::ReadBlocks(int first, int count, bool with_security) const {
  Bytes data;
  for (int b = first; b < first + count; ++b) {
    if (with_security) data.push_back(security[static_cast<size_t>(b)]);
    const auto at = memory.begin() + b * block_size;
    data.insert(data.end(), at, at + block_size);
  }
  return Ok(std::move(data));
}

Bytes Iso15693Tag::Execute(const AirRequest& req) {
  const Bytes& p = req.params;
  const bool option = (req.flags & AirRequest::kOptionFlag) != 0;
  auto needs = [&](size_t n) { return p.size() == n; };
  // The sum is taken in int, so it cannot wrap at 255. With 28 blocks, first 27 and count 2 give
  // 29 and are refused.
  auto in_memory = [&](int first, int count) { return first + count <= block_count(); };
  switch (req.command) {
    case kReadSingleBlock:
      if (!needs(1)) return Error(tag_error::kNotRecognized);
      if (!in_memory(p[0], 1)) return Error(tag_error::kBlockNotAvailable);
      return ReadBlocks(p[0], 1, option);
    case kReadMultipleBlocks:
    case kGetSecurityStatus: {
      if (!needs(2)) return Error(tag_error::kNotRecognized);
      const int first = p[0], count = p[1] + 1;  // the air protocol counts blocks minus one
      if (!in_memory(first, count)) return Error(tag_error::kBlockNotAvailable);
      if (req.command == kReadMultipleBlocks) return ReadBlocks(first, count, option);
      return Ok(Bytes(security.begin() + first, security.begin() + first + count));
    }
    case kWriteSingleBlock: {
      // The exact length is what keeps the copy below within one block: 5 bytes for a block size
      // of 4, 9 for 8. It also has to pass before p[0] is read.
      if (!needs(1 + static_cast<size_t>(block_size))) return Error(tag_error::kNotRecognized);
      if (!in_memory(p[0], 1)) return Error(tag_error::kBlockNotAvailable);
      if (security[p[0]] & kLockBit) return Error(tag_error::kLocked);
      std::copy(p.begin() + 1, p.end(), memory.begin() + p[0] * block_size);
      return Ok();
    }
    case kLockBlock:
      if (!needs(1)) return Error(tag_error::kNotRecognized);
      if (!in_memory(p[0], 1)) return Error(tag_error::kBlockNotAvailable);
      if (security[p[0]] & kLockBit) return Error(tag_error::kAlreadyLocked);
      security[p[0]] |= kLockBit;
      return Ok();
    case kSelect:
      if (!needs(0)) return Error(tag_error::kNotRecognized);
      // Receive lets a select through only when it is addressed to this tag.
      power = Power::Selected;
      return Ok();
    case kResetToReady:
      if (!needs(0)) return Error(tag_error::kNotRecognized);
      power = Power::Ready;
      return Ok();
    case kWriteAfi:
    case kWriteDsfid: {
      if (!needs(1)) return Error(tag_error::kNotRecognized);
      const bool is_afi = req.command == kWriteAfi;
      if (is_afi ? afi_locked : dsfid_locked) return Error(tag_error::kLocked);
      (is_afi ? afi : dsfid) = p[0];
      return Ok();
    }
    case kLockAfi:
    case kLockDsfid: {
      if (!needs(0)) return Error(tag_error::kNotRecognized);
      bool& locked = req.command == kLockAfi ? afi_locked : dsfid_locked;
      if (locked) return Error(tag_error::kAlreadyLocked);
      locked = true;
      return Ok();
    }
    case kGetSystemInformation: {
      if (!needs(0)) return Error(tag_error::kNotRecognized);
      // The flags byte goes first because it tells the receiver which optional fields follow;
      // their order below is therefore part of the format.
      Bytes info{info_flags};
      info.insert(info.end(), uid.begin(), uid.end());
      if (info_flags & 0x01) info.push_back(dsfid);
      if (info_flags & 0x02) info.push_back(afi);
      if (info_flags & 0x04) {
        // Both sizes are sent minus one, so 256 blocks still fit a byte: 28 blocks of 4 bytes go
        // out as 27 and 3.
        info.push_back(static_cast<uint8_t>(block_count() - 1));
        info.push_back(static_cast<uint8_t>(block_size - 1));
      }
      if (info_flags & 0x08) info.push_back(ic_reference);
      return Ok(std::move(info));
    }
    default:
      return Error(tag_error::kNotSupported);
  }
}

std::optional<Bytes> AirExchange(std::vector<Iso15693Tag>& tags, const AirRequest& req) {
  std::optional<Bytes> first;
  for (Iso15693Tag& tag : tags) {
    std::optional<Bytes> answer = tag.Receive(req);
    // The loop goes on after the first answer because later tags must still act on the request,
    // such as a selected tag that has to give way to the one now being selected.
    if (answer && !first) first = std::move(answer);
  }
  return first;
}

}  // namespace vorlex::sim
