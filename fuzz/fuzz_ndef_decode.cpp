// Fuzzes the NDEF decoders over bytes read from a tag: the TLV search of a Type 2 or Type 5 data
// area, the NLEN of a Type 4 file, the record walk of a message and the URI and Text payloads of
// its records. Every buffer is exactly the size asked for, so a byte read or written past one is
// seen; a message that walks whole is built again and must walk to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vorlex.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Record {
  int tnf;
  Bytes type, id, payload;
  bool operator==(const Record&) const = default;
};

// A writer into a buffer of exactly the room it asks for; nothing when it refuses.
template <class F>
bool Written(F write, Bytes& out) {
  unsigned int needed = 0;
  int r = write(nullptr, 0, &needed);
  if (r == RESULT_OK) {
    Check(needed == 0);
    out.clear();
    return true;
  }
  if (r != RESULT_BAD_PARAM || needed == 0) return false;
  out.assign(needed, 0);
  unsigned int len = 0;
  Check(write(out.data(), needed, &len) == RESULT_OK && len == needed);
  return true;
}

void FuzzPayload(const Record& r) {
  if (r.tnf != NDEF_TNF_WELL_KNOWN || r.type.size() != 1) return;
  Bytes out;
  const Bytes& p = r.payload;
  if (r.type[0] == 'U') {
    Written([&](unsigned char* o, unsigned int s,
                unsigned int* l) { return Ndef_DecodeUri(p.data(), p.size(), o, s, l, nullptr); },
            out);
    Check(out.size() <= p.size() + 25);
  } else if (r.type[0] == 'T') {
    unsigned char lang[63];
    unsigned int lang_len = 0;
    if (Written(
            [&](unsigned char* o, unsigned int s, unsigned int* l) {
              return Ndef_DecodeText(p.data(), p.size(), lang, &lang_len, o, s, l, nullptr);
            },
            out))
      Check(lang_len <= 63 && out.size() <= 3 * p.size() / 2 + 3);
  }
}

// The records of the message, or nothing when the walk is refused somewhere.
bool Walk(const Bytes& m, std::vector<Record>& records) {
  unsigned int at = 0;
  do {
    int tnf = 0;
    unsigned int type_at, type_len, id_at, id_len, payload_at, payload_len;
    unsigned char error = 0;
    const unsigned int before = at;
    const int r = Ndef_NextRecord(m.data(), m.size(), &at, &tnf, &type_at, &type_len, &id_at, &id_len,
                                  &payload_at, &payload_len, &error);
    if (r != RESULT_OK) {
      Check(r == RESULT_BAD_RESPONSE && error != 0 && at == before);
      return false;
    }
    Check(tnf >= NDEF_TNF_EMPTY && tnf <= NDEF_TNF_UNKNOWN && at > before && at <= m.size());
    Check(type_at > before && id_at == type_at + type_len && payload_at == id_at + id_len &&
          payload_at + payload_len == at);
    auto part = [&](unsigned int from, unsigned int n) {
      return Bytes(m.begin() + from, m.begin() + from + n);
    };
    records.push_back({tnf, part(type_at, type_len), part(id_at, id_len), part(payload_at, payload_len)});
    FuzzPayload(records.back());
  } while (at < m.size());
  return true;
}

void FuzzMessage(const Bytes& m) {
  std::vector<Record> records;
  if (!Walk(m, records)) return;
  Bytes again;
  for (const Record& r : records) {
    const Bytes so_far = again;
    unsigned int needed = 0;
    Check(Ndef_AppendRecord(again.data(), again.size(), so_far.size(), r.tnf, r.type.data(), r.type.size(),
                            r.id.data(), r.id.size(), r.payload.data(), r.payload.size(),
                            &needed) == RESULT_BAD_PARAM);
    again.resize(needed);
    Check(Ndef_AppendRecord(again.data(), needed, so_far.size(), r.tnf, r.type.data(), r.type.size(),
                            r.id.data(), r.id.size(), r.payload.data(), r.payload.size(),
                            &needed) == RESULT_OK);
  }
  std::vector<Record> back;
  Check(Walk(again, back) && back == records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);  // exactly its size
  unsigned int at = 0, length = 0;
  unsigned char error = 0;
  if (Ndef_FindTlv(input.data(), input.size(), &at, &length, &error) == RESULT_OK) {
    Check(at <= input.size() && length <= input.size() - at);
    FuzzMessage(Bytes(input.begin() + at, input.begin() + at + length));
  } else {
    Check(error == NDEF_ERROR_NO_NDEF_TLV || error == NDEF_ERROR_NDEF_TLV_CUT || error == NDEF_ERROR_TLV_CUT);
  }
  if (Ndef_ReadType4File(input.data(), input.size(), &at, &length, &error) == RESULT_OK)
    Check(at == 2 && length <= input.size() - 2);
  FuzzMessage(input);
  return 0;
}
