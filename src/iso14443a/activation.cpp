// Bringing a type A card to the selected state: request, anticollision and select of the three
// cascade levels, and halt. The library keeps no card state; the caller reads ATQA and SAK.
#include <cstring>

#include "iso14443a/iso14443a.h"

using namespace vorlex::link;
using vorlex::iso14443a::Command;
using vorlex::iso14443a::Run;

namespace {

constexpr int kRequest = 0x41, kHalt = 0x45, kAnticoll2 = 0x71, kUltralightAnticoll = 0x7A;
// Anticollision and select of cascade levels 1, 2 and 3.
constexpr int kAnticollLevel1 = 0x42, kAnticollLevel2 = 0x4D, kAnticollLevel3 = 0x4F;
constexpr int kSelectLevel1 = 0x43, kSelectLevel2 = 0x4E, kSelectLevel3 = 0x50;
constexpr int kUidBytes = 4, kUltralightUidBytes = 7;

// A request whose answer is the four UID bytes of one cascade level, in the order they arrive.
int UidBytes(unsigned char* ComAdr, const Request& request, unsigned char* UID, unsigned char* ErrorCode,
             int port) {
  if (UID == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, request, ErrorCode, port, kUidBytes,
             [&](const Reply& r) { std::memcpy(UID, r.at(3), kUidBytes); });
}

int Anticollision(int command, unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                  int port) {
  return UidBytes(ComAdr, Command(command).Byte(Mode), UID, ErrorCode, port);
}

// The UID bytes go back exactly as the anticollision of the same level gave them.
int SelectLevel(int command, unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                unsigned char* ErrorCode, int port) {
  if (UID == nullptr || SAK == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(command).Bytes(UID, kUidBytes), ErrorCode, port, 1,
             [&](const Reply& r) { *SAK = r.byte(3); });
}

}  // namespace

int ISO14443ARequest(unsigned char* ComAdr, int Mode, unsigned char* ATQA, unsigned char* ErrorCode,
                     int port) {
  if (ATQA == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kRequest).Byte(Mode), ErrorCode, port, 2,
             [&](const Reply& r) { std::memcpy(ATQA, r.at(3), 2); });
}

int ISO14443AAnticollLevel1(unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                            int port) {
  return Anticollision(kAnticollLevel1, ComAdr, Mode, UID, ErrorCode, port);
}
int ISO14443AAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                      int port) {
  return Anticollision(kAnticollLevel1, ComAdr, Mode, UID, ErrorCode, port);
}
int ISO14443AAnticollLevel2(unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                            int port) {
  return Anticollision(kAnticollLevel2, ComAdr, Mode, UID, ErrorCode, port);
}
int ISO14443AAnticollLevel3(unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                            int port) {
  return Anticollision(kAnticollLevel3, ComAdr, Mode, UID, ErrorCode, port);
}

int ISO14443ASelectLevel1(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                          unsigned char* ErrorCode, int port) {
  return SelectLevel(kSelectLevel1, ComAdr, UID, SAK, ErrorCode, port);
}
int ISO14443ASelect(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK, unsigned char* ErrorCode,
                    int port) {
  return SelectLevel(kSelectLevel1, ComAdr, UID, SAK, ErrorCode, port);
}
int ISO14443ASelectLevel2(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                          unsigned char* ErrorCode, int port) {
  return SelectLevel(kSelectLevel2, ComAdr, UID, SAK, ErrorCode, port);
}
int ISO14443ASelectLevel3(unsigned char* ComAdr, unsigned char* UID, unsigned char* SAK,
                          unsigned char* ErrorCode, int port) {
  return SelectLevel(kSelectLevel3, ComAdr, UID, SAK, ErrorCode, port);
}

int ISO14443AAnticoll2(unsigned char* ComAdr, int Mode, int Mode2, unsigned char* UID,
                       unsigned char* ErrorCode, int port) {
  return UidBytes(ComAdr, Command(kAnticoll2).Byte(Mode).Byte(Mode2), UID, ErrorCode, port);
}

// Byte 5 carries the caller's Mode, so that the frame never repeats bytes of an earlier command.
int ISO14443AULAnticoll(unsigned char* ComAdr, int Mode, unsigned char* UID, unsigned char* ErrorCode,
                        int port) {
  if (UID == nullptr) return RESULT_BAD_PARAM;
  return Run(ComAdr, Command(kUltralightAnticoll).Byte(0x00).Byte(Mode), ErrorCode, port, kUltralightUidBytes,
             [&](const Reply& r) { std::memcpy(UID, r.at(3), kUltralightUidBytes); });
}

int ISO14443AHalt(unsigned char* ComAdr, unsigned char* ErrorCode, int port) {
  return Run(ComAdr, Command(kHalt), ErrorCode, port);
}
