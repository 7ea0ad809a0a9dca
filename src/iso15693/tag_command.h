// The ISO15693 commands that address one tag, written once. A command's row names its command
// byte, its addressing rule (does State send the 8 UID bytes?) and its block-size rule (how many
// data bytes a block has for that State); TagCall builds the request from the row and runs it.
#pragma once

#include <cstdint>

#include "link/command.h"

namespace vorlex::iso15693 {

using link::Reply;
using link::Request;

// When the 8 UID bytes go into the request, by State.
enum class Addressing {
  Always,       // no State argument: byte 3 is 0x00 and the UID is always sent
  Zero,         // State 0
  ZeroOrEight,  // State 0 or 8
  Read,         // State 0 or 4; 1 or 5 send none; any other State is refused (RESULT_BAD_STATE)
  Bit0,         // State with bit 0 clear
};

// How many data bytes one block has, by State.
enum class BlockSize {
  None,   // the command carries no block data
  Read,   // 4 for State 0 and 1, 8 for State 4 and 5
  Write,  // 4 for State 0, 1, 8 and 9, 8 for any other
};

struct TagRow {
  uint8_t command;
  Addressing addressing;
  BlockSize block_size = BlockSize::None;
};

// The family table.
inline constexpr TagRow kStayQuiet{0x02, Addressing::Always};
inline constexpr TagRow kSelect{0x25, Addressing::Always};
inline constexpr TagRow kResetToReady{0x26, Addressing::Zero};
inline constexpr TagRow kReadSingleBlock{0x20, Addressing::Read, BlockSize::Read};
inline constexpr TagRow kWriteSingleBlock{0x21, Addressing::Bit0, BlockSize::Write};
inline constexpr TagRow kReadMultipleBlock{0x23, Addressing::Read, BlockSize::Read};
inline constexpr TagRow kLockBlock{0x22, Addressing::ZeroOrEight};
inline constexpr TagRow kWriteAfi{0x27, Addressing::ZeroOrEight};
inline constexpr TagRow kLockAfi{0x28, Addressing::ZeroOrEight};
inline constexpr TagRow kWriteDsfid{0x29, Addressing::ZeroOrEight};
inline constexpr TagRow kLockDsfid{0x2A, Addressing::ZeroOrEight};
inline constexpr TagRow kGetSystemInformation{0x2B, Addressing::Zero};

enum class Uid { Sent, NotSent, Refused };
Uid UidRule(Addressing rule, uint8_t state);
// 0 for BlockSize::None; for Read, only meaningful for the States the read rule accepts.
int BlockBytes(BlockSize rule, uint8_t state);

// What a command copies out of a status-0 answer. Usable() says whether the caller's buffers
// allow it (checked before anything is sent); the call returns RESULT_OK, or RESULT_BAD_RESPONSE
// with nothing written when the answer is too short for what it copies.
struct NoData {
  bool Usable() const { return true; }
  int operator()(const Reply&, int) const { return RESULT_OK; }
};

// `count` block records of [security status, block data].
struct BlockRecords {
  int count;
  unsigned char* BlockSecStatus;
  unsigned char* Data;
  bool Usable() const { return count == 0 || (BlockSecStatus != nullptr && Data != nullptr); }
  int operator()(const Reply& reply, int block_bytes) const;
};

// The system information: flag and UID always, the optional fields as the flag's bits 0-3 say.
// The optional out-parameters may be null; they are then not written.
struct SystemInformation {
  unsigned char* InformationFlag;
  unsigned char* UIDOut;
  unsigned char* DSFID;
  unsigned char* AFI;
  unsigned char* MemorySize;
  unsigned char* ICReference;
  bool Usable() const { return InformationFlag != nullptr && UIDOut != nullptr; }
  int operator()(const Reply& reply, int) const;
};

// RunCommand whose copy-out may find the answer too short: RESULT_BAD_RESPONSE then.
template <class CopyOut>
int RunChecked(const unsigned char* ComAdr, const Request& request, int port, link::StatusRule rule,
               CopyOut&& copy_out) {
  int copied = RESULT_OK;
  const int status =
      link::RunCommand(ComAdr, request, port, rule, [&](const Reply& r) { copied = copy_out(r); });
  return copied != RESULT_OK ? copied : status;
}

// One addressed tag command: the row, State and UID decide the request's first bytes; Byte and
// Block add the parameters in table order; Run sends it and applies the family's status rule
// (0 -> copy out, 0x0F -> the tag's code to *ErrorCode, any other -> returned as it is).
class TagCall {
 public:
  TagCall(const TagRow& row, const unsigned char* State, const unsigned char* UID);

  TagCall& Byte(int value) {
    request_.Byte(value);
    return *this;
  }
  // One block of Data, as many bytes as the row's block-size rule gives for State.
  TagCall& Block(const unsigned char* Data);

  template <class CopyOut = NoData>
  int Run(const unsigned char* ComAdr, unsigned char* ErrorCode, int port, CopyOut copy_out = {}) const {
    if (refused_ != RESULT_OK) return refused_;
    if (!copy_out.Usable()) return RESULT_BAD_PARAM;
    return RunChecked(ComAdr, request_, port, link::FamilyError(link::kIso15693Error, ErrorCode),
                      [&](const Reply& r) { return copy_out(r, block_bytes_); });
  }

 private:
  Request request_;
  int block_bytes_ = 0;
  int refused_ = RESULT_OK;  // RESULT_BAD_STATE or RESULT_BAD_PARAM: returned at once, nothing sent
};

}  // namespace vorlex::iso15693
