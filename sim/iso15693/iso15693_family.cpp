#include "iso15693/iso15693_family.h"

#include <algorithm>

#include "core/status.h"
#include "iso15693/vicinity_status.h"

namespace vorlex::sim {
namespace {

constexpr size_t kUidSize = 8;
constexpr size_t kMaxPayload = 251;  // what one answer frame carries
constexpr size_t kMaxRecords = kMaxPayload / 9;

constexpr uint8_t kInventoryCommand = 0x01;
constexpr uint8_t kTransparentCommand = 0x04;

// Inventory State bits.
constexpr uint8_t kWakeQuiet = 0x02;   // quiet tags go back to ready first
constexpr uint8_t kQuietAfter = 0x04;  // every tag reported goes quiet

// Which States carry the UID; the same rules the host follows to build the request.
enum class Rule { Always, Zero, ZeroOrEight, Read, Bit0 };

struct Row {
  uint8_t command;
  Rule rule;
  size_t params;      // parameter bytes after the UID (a write's block data not counted)
  bool block_data;    // a block of data follows the parameters (write)
  bool reads_blocks;  // the answer is block records
};

constexpr Row kRows[] = {
    {0x02, Rule::Always, 0, false, false},      {0x25, Rule::Always, 0, false, false},
    {0x26, Rule::Zero, 0, false, false},        {0x20, Rule::Read, 1, false, true},
    {0x21, Rule::Bit0, 1, true, false},         {0x23, Rule::Read, 2, false, true},
    {0x22, Rule::ZeroOrEight, 1, false, false}, {0x27, Rule::ZeroOrEight, 1, false, false},
    {0x28, Rule::ZeroOrEight, 0, false, false}, {0x29, Rule::ZeroOrEight, 1, false, false},
    {0x2A, Rule::ZeroOrEight, 0, false, false}, {0x2B, Rule::Zero, 0, false, false},
};

constexpr uint8_t kStayQuiet = 0x02, kReadMultiple = 0x23;

// nullopt: a State the rule refuses.
std::optional<bool> SendsUid(Rule rule, uint8_t state) {
  switch (rule) {
    case Rule::Always:
      return true;
    case Rule::Zero:
      return state == 0;
    case Rule::ZeroOrEight:
      return state == 0 || state == 8;
    case Rule::Read:
      if (state == 0 || state == 4) return true;
      if (state == 1 || state == 5) return false;
      return std::nullopt;
    case Rule::Bit0:
      return (state & 1) == 0;
  }
  return std::nullopt;
}

size_t ReadBlockSize(uint8_t state) { return state >= 4 ? 8 : 4; }
size_t WriteBlockSize(uint8_t state) { return state == 0 || state == 1 || state == 8 || state == 9 ? 4 : 8; }

Answer Status(uint8_t status) { return Answer{status, {}}; }

// The tag's air answer as the reader reports it.
Answer FromAir(const std::optional<Bytes>& air) {
  if (!air || air->empty()) return Status(status::kNoCard);
  if ((*air)[0] & 0x01) return Answer{status::kTagError, Bytes(air->begin() + 1, air->end())};
  return Answer{status::kOk, Bytes(air->begin() + 1, air->end())};
}

}  // namespace

std::vector<Answer> Iso15693Family::Handle(const Request& req, ReaderState&) {
  if (req.command == kInventoryCommand) return {Inventory(req)};
  if (req.command == kTransparentCommand) return {Transparent(req)};
  return {Addressed(req)};
}

void Iso15693Family::FieldReset() {
  for (Iso15693Tag& tag : tags_) tag.FieldReset();
}

Answer Iso15693Family::Inventory(const Request& req) {
  const uint8_t state = req.state;
  const bool with_afi = state == 1 || state == 3 || state == 7;
  if (state > 7 || req.data.size() != (with_afi ? 1u : 0u)) return Status(status::kBadParameter);
  const uint8_t afi = with_afi ? req.data[0] : 0;
  if (state & kWakeQuiet)
    for (Iso15693Tag& tag : tags_)
      if (tag.power == Iso15693Tag::Power::Quiet) tag.power = Iso15693Tag::Power::Ready;
  Bytes records;
  size_t found = 0;
  for (Iso15693Tag& tag : tags_) {
    if (found == kMaxRecords || !tag.AnswersInventory(with_afi, afi)) continue;
    records.push_back(tag.dsfid);
    records.insert(records.end(), tag.uid.begin(), tag.uid.end());
    ++found;
    if (state & kQuietAfter) tag.power = Iso15693Tag::Power::Quiet;
  }
  if (found == 0) return Status(status::kNoCard);
  return Answer{status::kOk, std::move(records)};
}

Answer Iso15693Family::Addressed(const Request& req) {
  const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                [&](const Row& r) { return r.command == req.command; });
  if (row == std::end(kRows)) return Status(status::kUnknownCommand);
  const uint8_t state = req.state;
  const std::optional<bool> with_uid = SendsUid(row->rule, state);
  if (!with_uid) return Status(status::kBadParameter);
  const size_t uid_bytes = *with_uid ? kUidSize : 0;
  const size_t block_data = row->block_data ? WriteBlockSize(state) : 0;
  if (req.data.size() != uid_bytes + row->params + block_data) return Status(status::kBadParameter);

  AirRequest air;
  air.command = req.command;
  air.flags = *with_uid ? AirRequest::kAddressFlag : AirRequest::kSelectFlag;
  // Reads ask for each block's security status; State bit 3 is the option flag of writes and locks.
  if (row->reads_blocks || (row->rule != Rule::Read && (state & 0x08))) air.flags |= AirRequest::kOptionFlag;
  if (*with_uid) air.uid.assign(req.data.begin(), req.data.begin() + kUidSize);
  air.params.assign(req.data.begin() + static_cast<std::ptrdiff_t>(uid_bytes), req.data.end());

  size_t blocks = 1;
  if (req.command == kReadMultiple) {
    blocks = air.params[1];
    if (blocks == 0) return Status(status::kOk);  // nothing to read
    if (blocks * (1 + ReadBlockSize(state)) > kMaxPayload) return Status(status::kBadParameter);
    air.params[1] = static_cast<uint8_t>(blocks - 1);  // the air protocol counts blocks minus one
  }

  const std::optional<Bytes> answer = AirExchange(tags_, air);
  if (req.command == kStayQuiet) return Status(status::kOk);  // the tag never answers it
  Answer reply = FromAir(answer);
  // Block records of a size other than State names cannot be cut as the host expects.
  if (row->reads_blocks && reply.status == status::kOk &&
      reply.payload.size() != blocks * (1 + ReadBlockSize(state)))
    return Status(status::kBadParameter);
  return reply;
}

Answer Iso15693Family::Transparent(const Request& req) {
  // [Option1, Option2, DataLen, RespLen, the tag's request...]
  const Bytes& d = req.data;
  if (d.size() < 4 || d.size() != 4u + d[2]) return Status(status::kBadParameter);
  const std::optional<AirRequest> air = AirRequest::Parse(Bytes(d.begin() + 4, d.end()));
  if (!air) return Status(status::kNoCard);
  const std::optional<Bytes> answer = AirExchange(tags_, *air);
  if (!answer) return Status(status::kNoCard);
  return Answer{status::kOk, *answer};
}

}  // namespace vorlex::sim
