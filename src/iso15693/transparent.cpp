// ISO15693TransparentCmd: raw bytes for the reader's ISO15693 channel, the tag's answer back.
#include <cstring>

#include "iso15693/tag_command.h"

using namespace vorlex::iso15693;

namespace {

constexpr int kTransparentCommand = 0x04;
// Option1, Option2, DataLen and RespLen take 4 of the 250 data bytes a frame carries.
constexpr int kMaxTransparentData = static_cast<int>(Request::kMaxData) - 4;

}  // namespace

int ISO15693TransparentCmd(unsigned char* ComAdr, int Option1, int Option2, int DataLen, int RespLen,
                           unsigned char* Data, unsigned char* Response, int port) {
  const int n = Request::Low8(DataLen), want = Request::Low8(RespLen);
  if (n > kMaxTransparentData || (n > 0 && Data == nullptr) || (want > 0 && Response == nullptr))
    return RESULT_BAD_PARAM;
  const Request request = Request(kTransparentCommand, 0x00)
                              .Byte(Option1)
                              .Byte(Option2)
                              .Byte(n)
                              .Byte(want)
                              .Bytes(Data, static_cast<size_t>(n));
  return RunChecked(ComAdr, request, port, {}, [&](const Reply& reply) {
    if (reply.payload_size() < want) return RESULT_BAD_RESPONSE;
    if (want > 0) std::memcpy(Response, reply.at(3), static_cast<size_t>(want));
    return RESULT_OK;
  });
}
