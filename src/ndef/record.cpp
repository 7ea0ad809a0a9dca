#include "ndef/record.h"

#include "vorlex.h"

namespace vorlex::ndef {

uint8_t ReadRecord(const uint8_t* m, uint64_t len, uint64_t at, RecordPlace& r) {
  const uint8_t h = m[at];
  if ((h & kMb) != 0 && at != 0) return NDEF_ERROR_MB_AGAIN;
  if ((h & kMb) == 0 && at == 0) return NDEF_ERROR_NO_MB;
  if ((h & kCf) != 0) return NDEF_ERROR_CHUNKED;
  const uint8_t tnf = h & kTnfMask;
  if (tnf == NDEF_TNF_UNCHANGED || tnf == 0x07) return NDEF_ERROR_TNF;
  // Type length, payload length (1 byte short, else 4), ID length when IL.
  const uint64_t lengths = 1 + ((h & kSr) != 0 ? 1 : 4) + ((h & kIl) != 0 ? 1 : 0);
  uint64_t i = at + 1;
  if (len - i < lengths) return NDEF_ERROR_HEADER_CUT;
  r.header = h;
  r.type_len = m[i++];
  if ((h & kSr) != 0) {
    r.payload_len = m[i++];
  } else {
    r.payload_len = uint64_t{m[i]} << 24 | uint64_t{m[i + 1]} << 16 | uint64_t{m[i + 2]} << 8 | m[i + 3];
    i += 4;
  }
  r.id_len = (h & kIl) != 0 ? m[i++] : 0;
  r.type_at = i;
  r.id_at = r.type_at + r.type_len;
  r.payload_at = r.id_at + r.id_len;
  r.end = r.payload_at + r.payload_len;  // no overflow: each part is at most 32 bits
  if (r.end > len) return NDEF_ERROR_RECORD_CUT;
  if (tnf == NDEF_TNF_EMPTY && r.end != r.type_at) return NDEF_ERROR_EMPTY_RECORD;
  if ((h & kMe) != 0 && r.end != len) return NDEF_ERROR_AFTER_ME;
  if ((h & kMe) == 0 && r.end == len) return NDEF_ERROR_NO_ME;
  return 0;
}

}  // namespace vorlex::ndef
