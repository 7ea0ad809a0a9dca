// Text record payloads: a status byte (bit 7 UTF-16, bits 5-0 the language code's length), the
// language code, the text.
#include "ndef/buffers.h"
#include "ndef/unicode.h"

namespace vorlex::ndef {
namespace {

constexpr uint8_t kUtf16 = 0x80, kLanguageLength = 0x3F;
constexpr unsigned kMaxLanguage = 63;

bool LanguageCode(const unsigned char* lang, unsigned int len) {
  if (lang == nullptr || len < 1 || len > kMaxLanguage) return false;
  for (unsigned int i = 0; i < len; ++i)
    if (lang[i] < 0x21 || lang[i] > 0x7E) return false;
  return true;
}

}  // namespace
}  // namespace vorlex::ndef

using namespace vorlex::ndef;

extern "C" VORLEX_API int VORLEX_CALL Ndef_EncodeText(const unsigned char* Lang, unsigned int LangLen,
                                                      const unsigned char* Text, unsigned int TextLen,
                                                      int Utf16, unsigned char* Payload,
                                                      unsigned int PayloadSize, unsigned int* PayloadLen) {
  if (!LanguageCode(Lang, LangLen) || !Readable(Text, TextLen)) return RESULT_BAD_PARAM;
  uint64_t text_bytes = TextLen;
  if (Utf16 != 0) {
    const std::optional<size_t> n = Utf8ToUtf16(Text, TextLen, nullptr);
    if (!n) return RESULT_BAD_PARAM;
    text_bytes = *n;
  }
  if (const int r = Reserve(1 + uint64_t{LangLen} + text_bytes, Payload, PayloadSize, PayloadLen)) return r;
  Writer out(Payload);
  out.Byte(static_cast<uint8_t>((Utf16 != 0 ? kUtf16 : 0) | LangLen));
  out.Bytes(Lang, LangLen);
  if (Utf16 != 0)
    Utf8ToUtf16(Text, TextLen, Payload + 1 + LangLen);
  else
    out.Bytes(Text, TextLen);
  return RESULT_OK;
}

extern "C" VORLEX_API int VORLEX_CALL Ndef_DecodeText(const unsigned char* Payload, unsigned int PayloadLen,
                                                      unsigned char* Lang, unsigned int* LangLen,
                                                      unsigned char* Text, unsigned int TextSize,
                                                      unsigned int* TextLen, unsigned char* ErrorCode) {
  if (!Readable(Payload, PayloadLen) || Lang == nullptr || LangLen == nullptr) return RESULT_BAD_PARAM;
  if (PayloadLen == 0) return Malformed(ErrorCode, NDEF_ERROR_EMPTY_PAYLOAD);
  const unsigned int lang = Payload[0] & kLanguageLength;
  if (1 + lang > PayloadLen) return Malformed(ErrorCode, NDEF_ERROR_LANGUAGE_CUT);
  const unsigned char* text = Payload + 1 + lang;
  const size_t n = PayloadLen - 1 - lang;
  const bool utf16 = (Payload[0] & kUtf16) != 0;
  if (const int r = Reserve(utf16 ? Utf16ToUtf8(text, n, nullptr) : n, Text, TextSize, TextLen)) return r;
  if (utf16)
    Utf16ToUtf8(text, n, Text);
  else
    Writer(Text).Bytes(text, n);
  Writer(Lang).Bytes(Payload + 1, lang);
  *LangLen = lang;
  return RESULT_OK;
}
