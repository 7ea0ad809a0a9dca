// The NDEF file of a Type 4 tag: NLEN, the message's length in two bytes, then the message.
#include "ndef/buffers.h"

namespace vorlex::ndef {
namespace {

constexpr unsigned kNlenBytes = 2;
constexpr unsigned kMaxMessage = 0xFFFD;  // a file of at most 0xFFFF bytes

}  // namespace
}  // namespace vorlex::ndef

using namespace vorlex::ndef;

extern "C" VORLEX_API int VORLEX_CALL Ndef_WrapType4File(const unsigned char* Message,
                                                         unsigned int MessageLen, unsigned char* File,
                                                         unsigned int FileSize, unsigned int* FileLen) {
  if (!Readable(Message, MessageLen) || MessageLen > kMaxMessage) return RESULT_BAD_PARAM;
  if (const int r = Reserve(kNlenBytes + uint64_t{MessageLen}, File, FileSize, FileLen)) return r;
  Writer out(File);
  out.BigEndian(MessageLen, kNlenBytes);
  out.Bytes(Message, MessageLen);
  return RESULT_OK;
}

extern "C" VORLEX_API int VORLEX_CALL Ndef_ReadType4File(const unsigned char* File, unsigned int FileLen,
                                                         unsigned int* MessageAt, unsigned int* MessageLen,
                                                         unsigned char* ErrorCode) {
  if (!Readable(File, FileLen) || MessageAt == nullptr || MessageLen == nullptr) return RESULT_BAD_PARAM;
  if (FileLen < kNlenBytes) return Malformed(ErrorCode, NDEF_ERROR_NLEN_CUT);
  const unsigned int nlen = File[0] << 8 | File[1];
  if (FileLen - kNlenBytes < nlen) return Malformed(ErrorCode, NDEF_ERROR_NLEN_CUT);
  *MessageAt = kNlenBytes;
  *MessageLen = nlen;
  return RESULT_OK;
}
