// SRI512 and SRI4K memory cards: chip-ID anticollision over numbered slots, select, 4-byte blocks,
// the UID, and the two ways out of a selection (completion, back to inventory).
#include <cstring>

#include "link/command.h"

using namespace vorlex::link;

namespace {

// The commands that answer with one chip ID: initiate, the 16-slot call and the slot marker.
int AskForChipId(const unsigned char* ComAdr, const Request& request, unsigned char* ChipID,
                 unsigned char* ErrorCode, int port) {
  if (ChipID == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, request, port, FamilyError(kSri, ErrorCode), 1,
                    [&](const Reply& r) { *ChipID = r.byte(3); });
}

}  // namespace

int SRI512_4K_Initiate(unsigned char* ComAdr, unsigned char* ChipID, unsigned char* ErrorCode, int port) {
  return AskForChipId(ComAdr, Request(0x01, kSri), ChipID, ErrorCode, port);
}

int SRI512_4K_Select(unsigned char* ComAdr, unsigned char* ChipID, unsigned char* ErrorCode, int port) {
  if (ChipID == nullptr) return RESULT_BAD_PARAM;
  return AskForChipId(ComAdr, Request(0x02, kSri).Byte(*ChipID), ChipID, ErrorCode, port);
}

int SRI512_4K_Completion(unsigned char* ComAdr, int port) {
  return RunCommand(ComAdr, Request(0x03, kSri), port);
}

int SRI512_4K_ReadBlock(unsigned char* ComAdr, int BlockNum, unsigned char* Data, unsigned char* ErrorCode,
                        int port) {
  if (Data == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x04, kSri).Byte(BlockNum), port, FamilyError(kSri, ErrorCode), 4,
                    [&](const Reply& r) { std::memcpy(Data, r.at(3), 4); });
}

int SRI512_4K_WriteBlock(unsigned char* ComAdr, int BlockNum, unsigned char* Data, int port) {
  if (Data == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x05, kSri).Byte(BlockNum).Bytes(Data, 4), port);
}

int SRI512_4K_GetUID(unsigned char* ComAdr, unsigned char* UID, unsigned char* ErrorCode, int port) {
  if (UID == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x08, kSri), port, FamilyError(kSri, ErrorCode), 8,
                    [&](const Reply& r) { std::memcpy(UID, r.at(3), 8); });
}

int SRI512_4K_ResetToInventory(unsigned char* ComAdr, int port) {
  return RunCommand(ComAdr, Request(0x09, kSri), port);
}

int SRI512_4K_PCall16(unsigned char* ComAdr, unsigned char* ChipID, unsigned char* ErrorCode, int port) {
  return AskForChipId(ComAdr, Request(0x0A, kSri), ChipID, ErrorCode, port);
}

int SRI512_4K_SlotMarker(unsigned char* ComAdr, int Slot, unsigned char* ChipID, unsigned char* ErrorCode,
                         int port) {
  return AskForChipId(ComAdr, Request(0x0B, kSri).Byte(Slot), ChipID, ErrorCode, port);
}
