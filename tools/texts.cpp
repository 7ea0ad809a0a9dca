#include "texts.h"

#include "vorlex.h"

namespace cli {

namespace {

int LibraryFamily(CardFamily family) {
  switch (family) {
    case CardFamily::kIso15693:
      return VORLEX_FAMILY_ISO15693;
    case CardFamily::kIso14443A:
      return VORLEX_FAMILY_ISO14443A;
    case CardFamily::kIso14443B:
      return VORLEX_FAMILY_ISO14443B;
    case CardFamily::kSri:
      return VORLEX_FAMILY_SRI;
    case CardFamily::kDesfire:
      return VORLEX_FAMILY_DESFIRE;
  }
  return VORLEX_FAMILY_ISO15693;
}

}  // namespace

std::string ResultText(int result) { return GetResultText(result); }

std::string CardErrorText(CardFamily family, int code) { return GetStatusText(LibraryFamily(family), code); }

std::string SystemReason(int port) {
  char text[256] = {};
  GetLastSystemError(port, text, sizeof text);
  return text;
}

}  // namespace cli
