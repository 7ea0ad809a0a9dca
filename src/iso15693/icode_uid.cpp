// ICODE UID tags: an inventory of 19-byte records, a write, and a destroy with the tag's code.
#include <cstring>

#include "link/command.h"

using namespace vorlex::link;

namespace {

constexpr int kRecordSize = 19;
constexpr int kDestroyCodeSize = 3;
// Param1 and DataLen take 2 of the 250 data bytes a frame carries.
constexpr int kMaxWriteData = static_cast<int>(Request::kMaxData) - 2;

}  // namespace

int ICODE_UID_Inventory(unsigned char* ComAdr, unsigned char* Data, unsigned char* CardNum, int port) {
  if (Data == nullptr || CardNum == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x01, kIcodeUid), port, {}, [&](const Reply& r) {
    // Every data byte, a short last record too; only whole records are counted.
    const int n = r.payload_size();
    if (n > 0) std::memcpy(Data, r.at(3), static_cast<size_t>(n));
    *CardNum = static_cast<unsigned char>(n / kRecordSize);
  });
}

int ICODE_UID_Write(unsigned char* ComAdr, int Param1, int DataLen, unsigned char* Data, int port) {
  const int n = Request::Low8(DataLen);
  if (n > kMaxWriteData || (n > 0 && Data == nullptr)) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x02, kIcodeUid).Byte(Param1).Byte(n).Bytes(Data, static_cast<size_t>(n)),
                    port);
}

int ICODE_UID_Destroy(unsigned char* ComAdr, unsigned char* UID, unsigned char* DestroyCode, int port) {
  if (UID == nullptr || DestroyCode == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(
      ComAdr, Request(0x03, kIcodeUid).Bytes(UID, kRecordSize).Bytes(DestroyCode, kDestroyCodeSize), port);
}
