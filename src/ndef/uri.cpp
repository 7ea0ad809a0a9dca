// URI record payloads: one byte abbreviating a standard prefix, then the rest of the URI.
#include <array>
#include <string_view>

#include "ndef/buffers.h"

namespace vorlex::ndef {
namespace {

// The prefixes by their code, as the URI record type defines them; 0x24-0xFF are reserved.
constexpr std::array<std::string_view, 36> kPrefixes = {"",
                                                        "http://www.",
                                                        "https://www.",
                                                        "http://",
                                                        "https://",
                                                        "tel:",
                                                        "mailto:",
                                                        "ftp://anonymous:anonymous@",
                                                        "ftp://ftp.",
                                                        "ftps://",
                                                        "sftp://",
                                                        "smb://",
                                                        "nfs://",
                                                        "ftp://",
                                                        "dav://",
                                                        "news:",
                                                        "telnet://",
                                                        "imap:",
                                                        "rtsp://",
                                                        "urn:",
                                                        "pop:",
                                                        "sip:",
                                                        "sips:",
                                                        "tftp:",
                                                        "btspp://",
                                                        "btl2cap://",
                                                        "btgoep://",
                                                        "tcpobex://",
                                                        "irdaobex://",
                                                        "file://",
                                                        "urn:epc:id:",
                                                        "urn:epc:tag:",
                                                        "urn:epc:pat:",
                                                        "urn:epc:raw:",
                                                        "urn:epc:",
                                                        "urn:nfc:"};

// The code of the longest prefix the URI starts with, 0 for none.
size_t LongestPrefix(std::string_view uri) {
  size_t best = 0;
  for (size_t code = 1; code < kPrefixes.size(); ++code)
    if (uri.starts_with(kPrefixes[code]) && kPrefixes[code].size() > kPrefixes[best].size()) best = code;
  return best;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace
}  // namespace vorlex::ndef

using namespace vorlex::ndef;

extern "C" VORLEX_API int VORLEX_CALL Ndef_EncodeUri(const unsigned char* Uri, unsigned int UriLen,
                                                     unsigned char* Payload, unsigned int PayloadSize,
                                                     unsigned int* PayloadLen) {
  if (!Readable(Uri, UriLen)) return RESULT_BAD_PARAM;
  const std::string_view uri(reinterpret_cast<const char*>(Uri), UriLen);
  const size_t code = LongestPrefix(uri);
  const std::string_view rest = uri.substr(kPrefixes[code].size());
  if (const int r = Reserve(1 + static_cast<uint64_t>(rest.size()), Payload, PayloadSize, PayloadLen))
    return r;
  Writer out(Payload);
  out.Byte(static_cast<uint8_t>(code));
  out.Bytes(Bytes(rest), rest.size());
  return RESULT_OK;
}

extern "C" VORLEX_API int VORLEX_CALL Ndef_DecodeUri(const unsigned char* Payload, unsigned int PayloadLen,
                                                     unsigned char* Uri, unsigned int UriSize,
                                                     unsigned int* UriLen, unsigned char* ErrorCode) {
  if (!Readable(Payload, PayloadLen)) return RESULT_BAD_PARAM;
  if (PayloadLen == 0) return Malformed(ErrorCode, NDEF_ERROR_EMPTY_PAYLOAD);
  if (Payload[0] >= kPrefixes.size()) return Malformed(ErrorCode, NDEF_ERROR_URI_PREFIX);
  const std::string_view prefix = kPrefixes[Payload[0]];
  if (const int r = Reserve(prefix.size() + static_cast<uint64_t>(PayloadLen) - 1, Uri, UriSize, UriLen))
    return r;
  Writer out(Uri);
  out.Bytes(Bytes(prefix), prefix.size());
  out.Bytes(Payload + 1, PayloadLen - 1);
  return RESULT_OK;
}
