#include "iso15693/tag_command.h"

#include <cstring>

namespace vorlex::iso15693 {
namespace {

constexpr int kUidSize = 8;

}  // namespace

Uid UidRule(Addressing rule, uint8_t state) {
  switch (rule) {
    case Addressing::Always:
      return Uid::Sent;
    case Addressing::Zero:
      return state == 0 ? Uid::Sent : Uid::NotSent;
    case Addressing::ZeroOrEight:
      return state == 0 || state == 8 ? Uid::Sent : Uid::NotSent;
    case Addressing::Read:
      if (state == 0 || state == 4) return Uid::Sent;
      if (state == 1 || state == 5) return Uid::NotSent;
      return Uid::Refused;
    case Addressing::Bit0:
      return (state & 1) == 0 ? Uid::Sent : Uid::NotSent;
  }
  return Uid::Refused;
}

int BlockBytes(BlockSize rule, uint8_t state) {
  switch (rule) {
    case BlockSize::None:
      return 0;
    case BlockSize::Read:
      return state == 4 || state == 5 ? 8 : 4;
    case BlockSize::Write:
      return state == 0 || state == 1 || state == 8 || state == 9 ? 4 : 8;
  }
  return 0;
}

TagCall::TagCall(const TagRow& row, const unsigned char* State, const unsigned char* UID)
    : request_(row.command, row.addressing == Addressing::Always || State == nullptr ? 0 : *State) {
  if (row.addressing != Addressing::Always && State == nullptr) {
    refused_ = RESULT_BAD_PARAM;
    return;
  }
  const uint8_t state = request_.state();
  block_bytes_ = BlockBytes(row.block_size, state);
  switch (UidRule(row.addressing, state)) {
    case Uid::Refused:
      refused_ = RESULT_BAD_STATE;
      break;
    case Uid::Sent:
      if (UID == nullptr)
        refused_ = RESULT_BAD_PARAM;
      else
        request_.Bytes(UID, kUidSize);
      break;
    case Uid::NotSent:
      break;
  }
}

TagCall& TagCall::Block(const unsigned char* Data) {
  if (Data != nullptr)
    request_.Bytes(Data, static_cast<size_t>(block_bytes_));
  else if (refused_ == RESULT_OK)
    refused_ = RESULT_BAD_PARAM;
  return *this;
}

int BlockRecords::operator()(const Reply& reply, int block_bytes) const {
  const int record = 1 + block_bytes;
  if (reply.payload_size() < count * record) return RESULT_BAD_RESPONSE;
  for (int i = 0; i < count; ++i) {
    const unsigned char* r = reply.at(3 + i * record);
    BlockSecStatus[i] = r[0];
    std::memcpy(Data + i * block_bytes, r + 1, static_cast<size_t>(block_bytes));
  }
  return RESULT_OK;
}

int SystemInformation::operator()(const Reply& reply, int) const {
  const uint8_t flag = reply.byte(3);
  struct Field {
    int bit, size;
    unsigned char* out;
  } const fields[] = {{0, 1, DSFID}, {1, 1, AFI}, {2, 2, MemorySize}, {3, 1, ICReference}};
  int need = 1 + kUidSize;
  for (const Field& f : fields)
    if (flag & (1 << f.bit)) need += f.size;
  if (reply.payload_size() < need) return RESULT_BAD_RESPONSE;

  *InformationFlag = flag;
  std::memcpy(UIDOut, reply.at(4), kUidSize);
  int at = 12;
  for (const Field& f : fields) {
    if (!(flag & (1 << f.bit))) continue;
    if (f.out != nullptr) std::memcpy(f.out, reply.at(at), static_cast<size_t>(f.size));
    at += f.size;
  }
  return RESULT_OK;
}

}  // namespace vorlex::iso15693
