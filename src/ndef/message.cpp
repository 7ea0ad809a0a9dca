// Messages: records appended one by one, and read one by one.
#include "ndef/buffers.h"
#include "ndef/record.h"

namespace vorlex::ndef {
namespace {

constexpr unsigned kMaxLength = 255;  // of a type or an ID

// Where the last record of a whole message starts; nothing when the bytes are no whole message.
bool LastRecord(const uint8_t* m, uint64_t len, uint64_t& last) {
  for (uint64_t at = 0; at < len;) {
    RecordPlace r;
    if (ReadRecord(m, len, at, r) != 0) return false;
    last = at;
    at = r.end;
  }
  return true;
}

}  // namespace
}  // namespace vorlex::ndef

using namespace vorlex::ndef;

extern "C" VORLEX_API int VORLEX_CALL Ndef_AppendRecord(unsigned char* Message, unsigned int MessageSize,
                                                        unsigned int MessageLen, int Tnf,
                                                        const unsigned char* Type, unsigned int TypeLen,
                                                        const unsigned char* Id, unsigned int IdLen,
                                                        const unsigned char* Payload, unsigned int PayloadLen,
                                                        unsigned int* NewLen) {
  if (Tnf < NDEF_TNF_EMPTY || Tnf > NDEF_TNF_UNKNOWN || TypeLen > kMaxLength || IdLen > kMaxLength ||
      !Readable(Type, TypeLen) || !Readable(Id, IdLen) || !Readable(Payload, PayloadLen) ||
      !Readable(Message, MessageLen) || MessageLen > MessageSize)
    return RESULT_BAD_PARAM;
  if (Tnf == NDEF_TNF_EMPTY && (TypeLen != 0 || IdLen != 0 || PayloadLen != 0)) return RESULT_BAD_PARAM;
  uint64_t last = 0;
  if (!LastRecord(Message, MessageLen, last)) return RESULT_BAD_PARAM;
  const bool short_record = PayloadLen <= 0xFF;
  const uint64_t size =
      2 + (short_record ? 1 : 4) + (IdLen != 0 ? 1 : 0) + uint64_t{TypeLen} + IdLen + PayloadLen;
  if (const int r = Reserve(MessageLen + size, Message, MessageSize, NewLen)) return r;
  if (MessageLen != 0) Message[last] &= static_cast<uint8_t>(~kMe);
  uint8_t header = static_cast<uint8_t>(Tnf) | kMe;
  if (MessageLen == 0) header |= kMb;
  if (short_record) header |= kSr;
  if (IdLen != 0) header |= kIl;
  Writer out(Message + MessageLen);
  out.Byte(header);
  out.Byte(static_cast<uint8_t>(TypeLen));
  out.BigEndian(PayloadLen, short_record ? 1 : 4);
  if (IdLen != 0) out.Byte(static_cast<uint8_t>(IdLen));
  out.Bytes(Type, TypeLen);
  out.Bytes(Id, IdLen);
  out.Bytes(Payload, PayloadLen);
  return RESULT_OK;
}

extern "C" VORLEX_API int VORLEX_CALL Ndef_NextRecord(const unsigned char* Message, unsigned int MessageLen,
                                                      unsigned int* Offset, int* Tnf, unsigned int* TypeAt,
                                                      unsigned int* TypeLen, unsigned int* IdAt,
                                                      unsigned int* IdLen, unsigned int* PayloadAt,
                                                      unsigned int* PayloadLen, unsigned char* ErrorCode) {
  if (!Readable(Message, MessageLen) || Offset == nullptr || Tnf == nullptr || TypeAt == nullptr ||
      TypeLen == nullptr || IdAt == nullptr || IdLen == nullptr || PayloadAt == nullptr ||
      PayloadLen == nullptr)
    return RESULT_BAD_PARAM;
  if (MessageLen == 0 && *Offset == 0) return Malformed(ErrorCode, NDEF_ERROR_EMPTY_MESSAGE);
  if (*Offset >= MessageLen) return RESULT_BAD_PARAM;
  RecordPlace r;
  if (const uint8_t reason = ReadRecord(Message, MessageLen, *Offset, r)) return Malformed(ErrorCode, reason);
  // Every place lies inside the message, whose length is an unsigned int.
  *Tnf = r.header & kTnfMask;
  *TypeAt = static_cast<unsigned int>(r.type_at);
  *TypeLen = static_cast<unsigned int>(r.type_len);
  *IdAt = static_cast<unsigned int>(r.id_at);
  *IdLen = static_cast<unsigned int>(r.id_len);
  *PayloadAt = static_cast<unsigned int>(r.payload_at);
  *PayloadLen = static_cast<unsigned int>(r.payload_len);
  *Offset = static_cast<unsigned int>(r.end);
  return RESULT_OK;
}
