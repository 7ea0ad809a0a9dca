#include "texts.h"

#include "vorlex.h"

// The library's texts come with the family constants of its header; until a library has them the
// tool keeps a short table of its own (the reader's statuses and the common card codes).
#ifdef VORLEX_FAMILY_ISO15693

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

std::string Text(const char* t) { return t != nullptr ? t : ""; }

}  // namespace

std::string ResultText(int result) { return Text(GetResultText(result)); }

std::string CardErrorText(CardFamily family, int code) {
  return Text(GetStatusText(LibraryFamily(family), code));
}

std::string SystemReason(int port) {
  char text[256] = {};
  if (GetLastSystemError(port, text, sizeof text) == 0) return "";
  return text;
}

}  // namespace cli

#else

#include <utility>

namespace cli {

namespace {

using Entry = std::pair<int, const char*>;

template <std::size_t N>
std::string Lookup(const Entry (&table)[N], int code) {
  for (const Entry& e : table)
    if (e.first == code) return e.second;
  return "";
}

constexpr Entry kReaderStatuses[] = {
    {0x01, "command not available in the reader's current protocol mode"},
    {0x02, "unknown command"},
    {0x04, "wrong data length or a parameter the reader refuses"},
    {0x05, "card command while the RF field is off"},
    {0x0E, "no card or tag answered"},
    {0x0F, "the ISO15693 tag refused"},
    {0x10, "the ISO14443A card refused"},
    {0x11, "the SRI card refused"},
    {0x1B, "the ISO14443B card refused"},
};

constexpr Entry kIso15693Codes[] = {
    {0x01, "command not supported"},
    {0x02, "command not recognised"},
    {0x03, "option not supported"},
    {0x0F, "unknown error"},
    {0x10, "block not available"},
    {0x11, "block already locked"},
    {0x12, "block locked, cannot be changed"},
    {0x13, "block not programmed"},
    {0x14, "block not locked"},
};

constexpr Entry kIso14443ACodes[] = {
    {0x01, "no card answered"},
    {0x02, "no card is selected"},
    {0x03, "authentication failed"},
    {0x04, "block outside the sector authenticated"},
    {0x05, "the access conditions forbid it"},
    {0x06, "not a value block"},
    {0x07, "block or page beyond the card's memory"},
    {0x08, "the card has no such command"},
    {0x09, "the block differs from the data"},
    {0x0A, "the value would leave the 32-bit range"},
    {0x0B, "transfer without an operation before it"},
    {0x0C, "sector trailer refused: its access bits disagree with their inverse"},
};

constexpr Entry kTypeBCodes[] = {{0x01, "no card answered"}, {0x02, "collision"}};

constexpr Entry kSriCodes[] = {
    {0x01, "no card answered"},
    {0x02, "collision"},
    {0x03, "block beyond the card's memory"},
    {0x04, "block write-protected"},
    {0x05, "counter value above the one held"},
};

constexpr Entry kDesfireStatuses[] = {
    {0x00, "done"},
    {0x0C, "no changes"},
    {0x0E, "out of memory"},
    {0x1C, "illegal command"},
    {0x1E, "integrity error"},
    {0x40, "no such key"},
    {0x7E, "length error"},
    {0x9D, "permission denied"},
    {0x9E, "parameter error"},
    {0xA0, "no such application"},
    {0xAE, "authentication error"},
    {0xAF, "additional frame"},
    {0xBE, "boundary error"},
    {0xCA, "command aborted"},
    {0xCE, "count error"},
    {0xDE, "duplicate"},
    {0xEE, "memory error"},
    {0xF0, "no such file"},
};

}  // namespace

std::string ResultText(int result) {
#define CLI_RESULT_TEXT(name, value, text) \
  if (result == (value)) return text;
  VORLEX_RESULT_CODES(CLI_RESULT_TEXT)
#undef CLI_RESULT_TEXT
  return Lookup(kReaderStatuses, result);
}

std::string CardErrorText(CardFamily family, int code) {
  switch (family) {
    case CardFamily::kIso15693:
      return Lookup(kIso15693Codes, code);
    case CardFamily::kIso14443A:
      return Lookup(kIso14443ACodes, code);
    case CardFamily::kIso14443B:
      return Lookup(kTypeBCodes, code);
    case CardFamily::kSri:
      return Lookup(kSriCodes, code);
    case CardFamily::kDesfire:
      return Lookup(kDesfireStatuses, code);
  }
  return "";
}

std::string SystemReason(int) { return ""; }

}  // namespace cli

#endif
