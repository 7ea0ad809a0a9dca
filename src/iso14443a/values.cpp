// Mifare value blocks: a 32-bit value, least significant byte first on the wire, whatever the
// host's byte order. The library does not interpret the value.
#include <cstdint>

#include "iso14443a/iso14443a.h"

using namespace vorlex::link;
using vorlex::iso14443a::Command;
using vorlex::iso14443a::Run;

static_assert(sizeof(int) == 4, "Value is a 32-bit integer");

namespace {

constexpr int kInitValue = 0x78, kIncrement = 0x48, kDecrement = 0x49;
constexpr int kReadValue = 0x79, kRestore = 0x4A, kTransfer = 0x4B, kValue = 0x70;
constexpr int kValueBytes = 4;

uint32_t Wire(const int* Value) { return static_cast<uint32_t>(*Value); }

// Init value, increment, decrement: a block number and a value.
int BlockAndValue(int command, unsigned char* ComAdr, int BlockNum, int* Value, unsigned char* ErrorCode,
                  int port) {
  if (Value == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(command).Byte(BlockNum).LittleEndian(Wire(Value), kValueBytes), ErrorCode, port);
}

// Restore, transfer: a block number only.
int BlockOnly(int command, unsigned char* ComAdr, int BlockNum, unsigned char* ErrorCode, int port) {
  return Run(ComAdr, Command(command).Byte(BlockNum), ErrorCode, port);
}

}  // namespace

int ISO14443AInitValue(unsigned char* ComAdr, int BlockNum, int* Value, unsigned char* ErrorCode, int port) {
  return BlockAndValue(kInitValue, ComAdr, BlockNum, Value, ErrorCode, port);
}
int ISO14443AIncrement(unsigned char* ComAdr, int BlockNum, int* Value, unsigned char* ErrorCode, int port) {
  return BlockAndValue(kIncrement, ComAdr, BlockNum, Value, ErrorCode, port);
}
int ISO14443ADecrement(unsigned char* ComAdr, int BlockNum, int* Value, unsigned char* ErrorCode, int port) {
  return BlockAndValue(kDecrement, ComAdr, BlockNum, Value, ErrorCode, port);
}

int ISO14443AReadValue(unsigned char* ComAdr, int BlockNum, int* Value, unsigned char* ErrorCode, int port) {
  if (Value == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kReadValue).Byte(BlockNum), ErrorCode, port, kValueBytes, [&](const Reply& r) {
    uint32_t v = 0;
    for (int i = 0; i < kValueBytes; ++i) v |= uint32_t{r.byte(3 + i)} << (8 * i);
    *Value = static_cast<int>(v);
  });
}

int ISO14443ARestore(unsigned char* ComAdr, int BlockNum, unsigned char* ErrorCode, int port) {
  return BlockOnly(kRestore, ComAdr, BlockNum, ErrorCode, port);
}
int ISO14443ATransfer(unsigned char* ComAdr, int BlockNum, unsigned char* ErrorCode, int port) {
  return BlockOnly(kTransfer, ComAdr, BlockNum, ErrorCode, port);
}

int ISO14443AValue(unsigned char* ComAdr, int Param1, int Param2, int* Value, int Param3,
                   unsigned char* ErrorCode, int port) {
  if (Value == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr,
             Command(kValue).Byte(Param1).Byte(Param2).LittleEndian(Wire(Value), kValueBytes).Byte(Param3),
             ErrorCode, port);
}
