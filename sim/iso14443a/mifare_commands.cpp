// The reader's Mifare commands, parsed from their frames and run on the selected card.
#include <algorithm>

#include "iso14443a/commands.h"
#include "iso14443a/error_codes.h"
#include "iso14443a/reader_memory.h"
#include "iso14443a/value_block.h"

namespace vorlex::sim::iso14443a {
namespace {

// The operation bytes of the combined value command: the card's own command codes.
constexpr uint8_t kOpDecrement = 0xC0, kOpIncrement = 0xC1, kOpRestore = 0xC2;

int32_t Operand(const Bytes& d, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{d[at + i]} << (8 * i);
  return static_cast<int32_t>(v);
}

Block BlockAt(const Bytes& d, size_t at) {
  Block b{};
  std::copy(d.begin() + static_cast<std::ptrdiff_t>(at),
            d.begin() + static_cast<std::ptrdiff_t>(at + b.size()), b.begin());
  return b;
}

Key StoredKey(const ReaderState& reader, size_t slot) {
  Key k{};
  std::copy(reader.key_store[slot].begin(), reader.key_store[slot].end(), k.begin());
  return k;
}

// The four bytes the first anticollision level yields for the card.
Bytes FirstLevelBytes(const Bytes& uid) {
  if (uid.size() == 4) return uid;
  return Bytes{0x88, uid[0], uid[1], uid[2]};
}

// The data length each command's frame carries.
size_t DataLength(uint8_t command) {
  switch (command) {
    case kAuthentication:
      return 2;
    case kAuthentication2:
      return 3;
    case kAuthKey:
      return 8;
    case kRead:
    case kReadValue:
    case kRestore:
    case kTransfer:
      return 1;
    case kWrite:
      return 17;
    case kUltralightWrite:
      return 5;
    case kCheckWrite:
      return 22;
    case kInitValue:
    case kIncrement:
    case kDecrement:
      return 5;
    case kValue:
      return 7;
    default:
      return 0;
  }
}

}  // namespace

Answer RunMifareCommand(const Request& req, const ReaderState& reader, MifareCard& card) {
  const Bytes& d = req.data;
  if (d.size() != DataLength(req.command)) return BadParameter();
  switch (req.command) {
    case kAuthentication:   // key type, block: the stored key of the block's sector
    case kAuthentication2:  // key type, key store slot, block
    case kAuthKey: {        // key type, block, six key bytes
      const auto type = KeyTypeFromByte(d[0]);
      if (!type) return BadParameter();
      if (req.command == kAuthKey) {
        Key key{};
        std::copy(d.begin() + 2, d.end(), key.begin());
        return Outcome(card.Authenticate(*type, d[1], key));
      }
      if (req.command == kAuthentication2) {
        if (d[1] >= ReaderState::kKeySlots) return BadParameter();
        return Outcome(card.Authenticate(*type, d[2], StoredKey(reader, d[1])));
      }
      return Outcome(card.Authenticate(*type, d[1], StoredKey(reader, KeySlot(*type, card.SectorOf(d[1])))));
    }
    case kRead: {
      Block out{};
      if (const ErrorCode e = card.Read(d[0], out); e != kOk) return CardError(e);
      return Done(Bytes(out.begin(), out.end()));
    }
    case kWrite:
      return Outcome(card.Write(d[0], BlockAt(d, 1)));
    case kUltralightWrite:
      return Outcome(card.WritePage(d[0], {d[1], d[2], d[3], d[4]}));
    case kCheckWrite: {
      // UID (as the first anticollision level gave it), key type, block, the 16 bytes expected.
      if (Bytes(d.begin(), d.begin() + 4) != FirstLevelBytes(card.uid())) return CardError(kNoAnswer);
      const auto type = KeyTypeFromByte(d[4]);
      if (!type) return BadParameter();
      const uint8_t block = d[5];
      if (const ErrorCode e =
              card.Authenticate(*type, block, StoredKey(reader, KeySlot(*type, card.SectorOf(block))));
          e != kOk)
        return CardError(e);
      Block out{};
      if (const ErrorCode e = card.Read(block, out); e != kOk) return CardError(e);
      return Outcome(out == BlockAt(d, 6) ? kOk : kCompareFailed);
    }
    case kInitValue:
      return Outcome(card.Write(d[0], ValueBlock(Operand(d, 1), d[0])));
    case kIncrement:
    case kDecrement:
      return Outcome(card.Value(req.command == kIncrement ? ValueOp::Increment : ValueOp::Decrement, d[0],
                                Operand(d, 1)));
    case kRestore:
      return Outcome(card.Value(ValueOp::Restore, d[0], 0));
    case kTransfer:
      return Outcome(card.Transfer(d[0]));
    case kReadValue: {
      Block out{};
      if (const ErrorCode e = card.Read(d[0], out); e != kOk) return CardError(e);
      const auto value = BlockValue(out);
      if (!value) return CardError(kNotValueBlock);
      const auto v = static_cast<uint32_t>(*value);
      return Done({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                   static_cast<uint8_t>(v >> 24)});
    }
    case kValue: {
      // Operation, source block, operand, the block the result is transferred to.
      ValueOp op;
      switch (d[0]) {
        case kOpIncrement:
          op = ValueOp::Increment;
          break;
        case kOpDecrement:
          op = ValueOp::Decrement;
          break;
        case kOpRestore:
          op = ValueOp::Restore;
          break;
        default:
          return BadParameter();
      }
      if (const ErrorCode e = card.Value(op, d[1], Operand(d, 2)); e != kOk) return CardError(e);
      return Outcome(card.Transfer(d[6]));
    }
    default:
      return Answer{status::kUnknownCommand, {}};
  }
}

}  // namespace vorlex::sim::iso14443a
