// The TLVs of a Type 2 or Type 5 tag's data area: the NDEF TLV that holds the message, the TLVs
// passed over on the way to it, and the terminator.
#include "ndef/buffers.h"

namespace vorlex::ndef {
namespace {

constexpr uint8_t kNullTlv = 0x00, kNdefTlv = 0x03, kTerminatorTlv = 0xFE;
constexpr uint8_t kThreeByteLength = 0xFF;
constexpr unsigned kMaxTlvLength = 0xFFFE;

}  // namespace
}  // namespace vorlex::ndef

using namespace vorlex::ndef;

extern "C" VORLEX_API int VORLEX_CALL Ndef_WrapTlv(const unsigned char* Message, unsigned int MessageLen,
                                                   unsigned char* Area, unsigned int AreaSize,
                                                   unsigned int* AreaLen) {
  if (!Readable(Message, MessageLen) || MessageLen > kMaxTlvLength) return RESULT_BAD_PARAM;
  const bool short_length = MessageLen < kThreeByteLength;
  if (const int r = Reserve((short_length ? 3 : 5) + uint64_t{MessageLen}, Area, AreaSize, AreaLen)) return r;
  Writer out(Area);
  out.Byte(kNdefTlv);
  if (!short_length) out.Byte(kThreeByteLength);
  out.BigEndian(MessageLen, short_length ? 1 : 2);
  out.Bytes(Message, MessageLen);
  out.Byte(kTerminatorTlv);
  return RESULT_OK;
}

extern "C" VORLEX_API int VORLEX_CALL Ndef_FindTlv(const unsigned char* Area, unsigned int AreaLen,
                                                   unsigned int* MessageAt, unsigned int* MessageLen,
                                                   unsigned char* ErrorCode) {
  if (!Readable(Area, AreaLen) || MessageAt == nullptr || MessageLen == nullptr) return RESULT_BAD_PARAM;
  uint64_t i = 0;
  while (i < AreaLen) {
    const uint8_t tag = Area[i++];
    if (tag == kNullTlv) continue;
    if (tag == kTerminatorTlv) break;
    const uint8_t cut = tag == kNdefTlv ? NDEF_ERROR_NDEF_TLV_CUT : NDEF_ERROR_TLV_CUT;
    if (i >= AreaLen) return Malformed(ErrorCode, cut);
    uint64_t length = Area[i++];
    if (length == kThreeByteLength) {
      if (AreaLen - i < 2) return Malformed(ErrorCode, cut);
      length = uint64_t{Area[i]} << 8 | Area[i + 1];
      i += 2;
    }
    if (AreaLen - i < length) return Malformed(ErrorCode, cut);
    if (tag == kNdefTlv) {
      *MessageAt = static_cast<unsigned int>(i);
      *MessageLen = static_cast<unsigned int>(length);
      return RESULT_OK;
    }
    i += length;  // lock control, memory control, proprietary
  }
  return Malformed(ErrorCode, NDEF_ERROR_NO_NDEF_TLV);
}
