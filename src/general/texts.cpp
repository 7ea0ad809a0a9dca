// The texts of result codes, reader statuses and the families' card error codes.
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include "vorlex.h"

namespace {

struct Entry {
  int value;
  const char* text;
};

constexpr Entry kLibraryCodes[] = {
#define VORLEX_RESULT_TEXT(name, value, text) {value, text},
    VORLEX_RESULT_CODES(VORLEX_RESULT_TEXT)
#undef VORLEX_RESULT_TEXT
};

// The reader's status byte: its own statuses and the families' error statuses.
constexpr Entry kReaderStatuses[] = {
#define VORLEX_RESULT_TEXT(name, value, text) {value, text},
    VORLEX_READER_STATUSES(VORLEX_RESULT_TEXT)
#undef VORLEX_RESULT_TEXT
};

constexpr Entry kIso15693Codes[] = {
    {0x01, "command not supported"},
    {0x02, "command not recognised: format error, or parameters of the wrong length"},
    {0x03, "option not supported"},
    {0x0F, "unknown error"},
    {0x10, "block not available: beyond the tag's memory"},
    {0x11, "already locked: the block, AFI or DSFID cannot be locked again"},
    {0x12, "locked: the block, AFI or DSFID cannot be changed"},
    {0x13, "the block was not programmed successfully"},
    {0x14, "the block was not locked successfully"},
};

constexpr Entry kIso14443ACodes[] = {
    {0x01, "no card answered"},
    {0x02, "no card is selected"},
    {0x03, "authentication failed: the key does not match; the card is no longer selected"},
    {0x04, "the block lies outside the sector last authenticated"},
    {0x05, "the access conditions forbid it with the key used, or the block is read-only"},
    {0x06, "not a value block"},
    {0x07, "block or page number beyond the card's memory"},
    {0x08,
     "the selected card has no such command (for example a Mifare command to a card that is not a Mifare "
     "Classic)"},
    {0x09, "check write: the block differs from the data"},
    {0x0A, "the value would leave the 32-bit signed range"},
    {0x0B, "transfer with no increment, decrement or restore before it"},
    {0x0C, "trailer write whose access bits disagree with their inverse"},
    {0x0D,
     "the card's answer is longer than the reader's answer carries (251 bytes): none of it was passed on"},
};

constexpr Entry kIso14443BCodes[] = {
    {0x01, "no card answered: none matched the AFI or the PUPI in the state needed, or none is active"},
    {0x02, "collision: several cards answered at once, none alone"},
};

constexpr Entry kSriCodes[] = {
    {0x01, "no card answered: none in the state the command needs, or no chip ID matched"},
    {0x02, "collision: several cards answered with different bytes"},
    {0x03, "the block number lies beyond the card's memory"},
    {0x04, "the block is write-protected"},
    {0x05, "a counter block only counts down: the value is above the one it holds"},
};

constexpr Entry kDesfireCodes[] = {
    {0x00, "success"},
    {0x0C, "no changes: nothing pending to commit or abort"},
    {0x0E, "out of memory: no room for the file or application"},
    {0x1C, "illegal command, or not allowed at this level"},
    {0x1E, "integrity error: a cryptogram failed its CRC or padding check"},
    {0x40, "no such key"},
    {0x7E, "length error: parameters of the wrong length"},
    {0x9D, "permission denied by the key settings or access rights"},
    {0x9E, "parameter error: a value out of range"},
    {0xA0, "no such application"},
    {0xA1, "application integrity error: unrecoverable error in the application"},
    {0xAE, "authentication error: wrong key, or not authenticated as needed"},
    {0xAF, "additional frame: the card has more to send or expects more"},
    {0xBE, "boundary error: outside a file, a limit or the records"},
    {0xC1, "card integrity error: unrecoverable error in the card"},
    {0xCA, "command aborted: a multi-frame exchange was left unfinished"},
    {0xCD, "the card is disabled"},
    {0xCE, "count error: no room for another application"},
    {0xDE, "duplicate: the application or file exists already"},
    {0xEE, "memory error: a write to the card's memory failed"},
    {0xF0, "no such file"},
    {0xF1, "file integrity error: unrecoverable error in the file"},
};

constexpr Entry kIcodeUidCodes[] = {
    {0x01, "wrong destroy code"},
};

constexpr Entry kNdefCodes[] = {
    {NDEF_ERROR_EMPTY_MESSAGE, "the message is empty"},
    {NDEF_ERROR_NO_MB, "the first record lacks MB"},
    {NDEF_ERROR_MB_AGAIN, "MB set on a record after the first"},
    {NDEF_ERROR_NO_ME, "the last record lacks ME"},
    {NDEF_ERROR_AFTER_ME, "bytes after the last record (ME)"},
    {NDEF_ERROR_CHUNKED, "a chunked record (not supported)"},
    {NDEF_ERROR_TNF, "type name format 6 or 7 outside a chunk"},
    {NDEF_ERROR_HEADER_CUT, "a record cut short in its header"},
    {NDEF_ERROR_RECORD_CUT, "a record's type, ID or payload runs past the end of the message"},
    {NDEF_ERROR_EMPTY_RECORD, "an empty record with content"},
    {NDEF_ERROR_NO_NDEF_TLV, "no NDEF message: no NDEF TLV before the terminator or the end"},
    {NDEF_ERROR_NDEF_TLV_CUT, "the NDEF TLV runs past the end of the data area"},
    {NDEF_ERROR_TLV_CUT, "a TLV before the NDEF TLV runs past the end of the data area"},
    {NDEF_ERROR_NLEN_CUT, "the NDEF file is shorter than its NLEN says"},
    {NDEF_ERROR_EMPTY_PAYLOAD, "the record's payload is empty"},
    {NDEF_ERROR_URI_PREFIX, "a reserved URI prefix code"},
    {NDEF_ERROR_LANGUAGE_CUT, "the language code runs past the payload"},
};

struct Family {
  int id;
  const char* name;
  const Entry* begin;
  const Entry* end;
};

constexpr Family kFamilies[] = {
    {VORLEX_FAMILY_ISO15693, "ISO15693", std::begin(kIso15693Codes), std::end(kIso15693Codes)},
    {VORLEX_FAMILY_ISO14443A, "ISO14443A", std::begin(kIso14443ACodes), std::end(kIso14443ACodes)},
    {VORLEX_FAMILY_ISO14443B, "ISO14443B", std::begin(kIso14443BCodes), std::end(kIso14443BCodes)},
    {VORLEX_FAMILY_SRI, "SRI", std::begin(kSriCodes), std::end(kSriCodes)},
    {VORLEX_FAMILY_DESFIRE, "DESFire", std::begin(kDesfireCodes), std::end(kDesfireCodes)},
    {VORLEX_FAMILY_ICODE_UID, "ICODE UID", std::begin(kIcodeUidCodes), std::end(kIcodeUidCodes)},
    {VORLEX_FAMILY_NDEF, "NDEF", std::begin(kNdefCodes), std::end(kNdefCodes)},
};

const char* Find(const Entry* begin, const Entry* end, int value) {
  for (const Entry* e = begin; e != end; ++e)
    if (e->value == value) return e->text;
  return nullptr;
}

// Texts naming an unknown value live as long as the library, so that the caller never frees one.
// The set stops growing at a bound, so that a caller looping over every int cannot exhaust memory.
const char* Kept(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> kept;
  constexpr size_t kMaxKept = 4096;
  std::lock_guard<std::mutex> guard(lock);
  try {
    const auto found = kept.find(text);
    if (found != kept.end()) return found->c_str();
    if (kept.size() < kMaxKept) return kept.insert(text).first->c_str();
  } catch (...) {
  }
  return "unknown value";
}

std::string Hex(int value) {
  char buf[16];
  if (value >= 0) {
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(value));
  } else {
    std::snprintf(buf, sizeof buf, "%d", value);
  }
  return buf;
}

}  // namespace

const char* GetResultText(int result) try {
  if (const char* t = Find(std::begin(kLibraryCodes), std::end(kLibraryCodes), result)) return t;
  if (const char* t = Find(std::begin(kReaderStatuses), std::end(kReaderStatuses), result)) return t;
  return Kept("unknown status " + Hex(result));
} catch (...) {
  return "unknown status";
}

const char* GetStatusText(int family, int status) try {
  for (const Family& f : kFamilies) {
    if (f.id != family) continue;
    if (const char* t = Find(f.begin, f.end, status)) return t;
    if (family == VORLEX_FAMILY_ISO15693 && status >= 0xA0 && status <= 0xDF)
      return Kept("custom error code " + Hex(status) + " of the tag's manufacturer");
    return Kept(std::string("unknown ") + f.name + " error code " + Hex(status));
  }
  return Kept("unknown card family " + std::to_string(family));
} catch (...) {
  return "unknown value";
}
