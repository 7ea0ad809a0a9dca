// The transparent channel to an activated type A card: the bytes go to the card as they are, and
// its answer comes back as it is. The ISO14443-4 and DESFire layers reach the card only through it.
#include <cstring>

#include "iso14443a/iso14443a.h"

using namespace vorlex::link;
using vorlex::iso14443a::Command;

namespace {

constexpr int kTransparent = 0x89;
// Length byte = DataLen + 9 must fit one byte.
constexpr int kMaxDataLen = 246;

}  // namespace

namespace vorlex::iso14443a {

int Transparent(Context& connection, const unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                unsigned char* RespLen, const unsigned char* Data, unsigned char* Response,
                unsigned char* ErrorCode, int port, const SecretMask& secret) {
  if (DataLen < 0 || DataLen > kMaxDataLen || RespLen == nullptr || Response == nullptr ||
      (DataLen > 0 && Data == nullptr))
    return RESULT_BAD_PARAM;
  Request request = Command(kTransparent);
  request.Byte(Option1).Byte(Option2).Byte(DataLen).Byte(*RespLen).Bytes(Data, static_cast<size_t>(DataLen),
                                                                         secret);
  return RunCommand(connection, ComAdr, request, port, FamilyError(kIso14443A, ErrorCode), 0,
                    [&](const Reply& r) {
                      // No answer byte: the caller's preset stays in RespLen.
                      const int count = r.payload_size();
                      if (count == 0) return;
                      std::memcpy(Response, r.at(3), static_cast<size_t>(count));
                      *RespLen = static_cast<unsigned char>(count);
                    });
}

}  // namespace vorlex::iso14443a

int ISO14443ATransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen,
                            unsigned char* RespLen, unsigned char* Data, unsigned char* Response,
                            unsigned char* ErrorCode, int port) {
  // What the caller's bytes mean is the caller's: only a reader command's own layout shows a key.
  PortGuard guard(port);
  return vorlex::iso14443a::Transparent(*guard, ComAdr, Option1, Option2, DataLen, RespLen, Data, Response,
                                        ErrorCode, port, {});
}
