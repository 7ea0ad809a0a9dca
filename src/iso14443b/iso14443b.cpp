// ISO14443B cards: request and anticollision (answered with the ATQB fields), ATTRIB, halt and the
// transparent channel to the active card.
#include <algorithm>
#include <cstring>

#include "link/command.h"

using namespace vorlex::link;

namespace {

constexpr int kMaxTransparentData = 246;  // DataLen + 9 must fit the one-byte frame length
constexpr int kAtqbBytes = 11;            // PUPI, AppData, ProtInfo

// Request (0x81/0x82) and anticollision (0x83/0x84) differ only by command byte: the second of
// each pair carries Param2.
int AskForAtqb(const unsigned char* ComAdr, int command_without_param2, int Param1, int Param2,
               unsigned char* PUPI, unsigned char* AppData, unsigned char* ProtInfo, unsigned char* ErrorCode,
               int port) {
  if (PUPI == nullptr || AppData == nullptr || ProtInfo == nullptr) return RESULT_BAD_PARAM;
  const bool with_param2 = Request::Low8(Param2) != 0;
  Request request(command_without_param2 + (with_param2 ? 1 : 0), kIso14443B);
  request.Byte(Param1);
  if (with_param2) request.Byte(Param2);
  return RunCommand(ComAdr, request, port, FamilyError(kIso14443B, ErrorCode), kAtqbBytes,
                    [&](const Reply& r) {
                      std::memcpy(PUPI, r.at(3), 4);
                      std::memcpy(AppData, r.at(7), 4);
                      std::memcpy(ProtInfo, r.at(11), 3);
                    });
}

}  // namespace

int ISO14443BRequest(unsigned char* ComAdr, int Param1, int Param2, unsigned char* PUPI,
                     unsigned char* AppData, unsigned char* ProtInfo, unsigned char* ErrorCode, int port) {
  return AskForAtqb(ComAdr, 0x81, Param1, Param2, PUPI, AppData, ProtInfo, ErrorCode, port);
}

int ISO14443BAnticoll(unsigned char* ComAdr, int Param1, int Param2, unsigned char* PUPI,
                      unsigned char* AppData, unsigned char* ProtInfo, unsigned char* ErrorCode, int port) {
  return AskForAtqb(ComAdr, 0x83, Param1, Param2, PUPI, AppData, ProtInfo, ErrorCode, port);
}

int ISO14443BSelect(unsigned char* ComAdr, unsigned char* PUPI, int Param1, int Param2, int Param3,
                    int Param4, int Param5, unsigned char* CID, unsigned char* MBLI, unsigned char* ErrorCode,
                    int port) {
  if (PUPI == nullptr || CID == nullptr || MBLI == nullptr) return RESULT_BAD_PARAM;
  const Request request = Request(0x85, kIso14443B)
                              .Bytes(PUPI, 4)
                              .Byte(Param1)
                              .Byte(Param2)
                              .Byte(Param3)
                              .Byte(Param4)
                              .Byte(Param5);
  return RunCommand(ComAdr, request, port, FamilyError(kIso14443B, ErrorCode), 1, [&](const Reply& r) {
    *CID = r.byte(3) & 0x0F;
    *MBLI = r.byte(3) >> 4;
  });
}

int ISO14443BHalt(unsigned char* ComAdr, unsigned char* PUPI, unsigned char* ErrorCode, int port) {
  if (PUPI == nullptr) return RESULT_BAD_PARAM;
  return RunCommand(ComAdr, Request(0x86, kIso14443B).Bytes(PUPI, 4), port,
                    FamilyError(kIso14443B, ErrorCode));
}

int ISO14443BTransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen, int RespLen,
                            unsigned char* Data, unsigned char* Response, unsigned char* ErrorCode,
                            int port) {
  const int data_len = Request::Low8(DataLen);
  const int resp_len = Request::Low8(RespLen);
  if (data_len > kMaxTransparentData || (data_len > 0 && Data == nullptr) ||
      (resp_len > 0 && Response == nullptr))
    return RESULT_BAD_PARAM;
  const Request request = Request(0x89, kIso14443B)
                              .Byte(Option1)
                              .Byte(Option2)
                              .Byte(data_len)
                              .Byte(resp_len)
                              .Bytes(Data, static_cast<size_t>(data_len));
  return RunCommand(ComAdr, request, port, FamilyError(kIso14443B, ErrorCode), [&](const Reply& r) {
    // The caller asked for resp_len bytes; what the answer does not hold is zero, never bytes left
    // in the receive buffer by an earlier answer.
    const int have = std::min(resp_len, r.payload_size());
    if (have > 0) std::memcpy(Response, r.at(3), static_cast<size_t>(have));
    if (resp_len > have) std::memset(Response + have, 0, static_cast<size_t>(resp_len - have));
  });
}
