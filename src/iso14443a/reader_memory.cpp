// What the reader keeps for this family: its Mifare key store and its E2 memory. Keys stay in the
// reader; the library keeps no copy (and the trace log shows none).
#include <cstring>

#include "iso14443a/iso14443a.h"

using namespace vorlex::link;
using vorlex::iso14443a::Command;
using vorlex::iso14443a::Run;

namespace {

constexpr int kLoadKey = 0x4C, kReadE2 = 0x61, kWriteE2 = 0x62;
constexpr size_t kKeyBytes = 6;
// A write frame is Count + 8 bytes; one answer carries at most 251 data bytes.
constexpr int kMaxWriteE2 = 248, kMaxReadE2 = 251;

}  // namespace

int ISO14443ALoadKey(unsigned char* ComAdr, int Param1, int Param2, unsigned char* Key,
                     unsigned char* ErrorCode, int port) {
  if (Key == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kLoadKey).Byte(Param1).Byte(Param2).Bytes(Key, kKeyBytes), ErrorCode, port);
}

int ISO14443AReadE2(unsigned char* ComAdr, int Addr, int Count, unsigned char* Data, unsigned char* ErrorCode,
                    int port) {
  if (Count < 0 || Count > kMaxReadE2 || (Count > 0 && Data == nullptr)) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kReadE2).Byte(Addr).Byte(Count), ErrorCode, port, Count, [&](const Reply& r) {
    if (Count > 0) std::memcpy(Data, r.at(3), static_cast<size_t>(Count));
  });
}

int ISO14443AWriteE2(unsigned char* ComAdr, int Addr, int Count, unsigned char* Data,
                     unsigned char* ErrorCode, int port) {
  if (Count < 0 || Count > kMaxWriteE2 || (Count > 0 && Data == nullptr)) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kWriteE2).Byte(Addr).Byte(Count).Bytes(Data, static_cast<size_t>(Count)),
             ErrorCode, port);
}
