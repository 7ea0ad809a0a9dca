#include "result.h"

#include <cstdio>

#include "output.h"
#include "progress.h"
#include "texts.h"
#include "vorlex.h"

namespace cli {

namespace {

struct Code {
  int value;
  const char* name;
};

// The library's own list, so a code added there is named here too.
constexpr Code kCodes[] = {
#define CLI_RESULT_ENTRY(name, value, text) {value, #name},
    VORLEX_RESULT_CODES(CLI_RESULT_ENTRY)
#undef CLI_RESULT_ENTRY
};

struct CardStatus {
  int status;
  CardFamily family;
  const char* name;
};

constexpr CardStatus kCardStatuses[] = {
    {kIso15693Error, CardFamily::kIso15693, "ISO15693 tag error"},
    {kIso14443AError, CardFamily::kIso14443A, "ISO14443A card error"},
    {kIso14443BError, CardFamily::kIso14443B, "ISO14443B card error"},
    {kSriError, CardFamily::kSri, "SRI card error"},
};

const CardStatus* FindCardStatus(int status) {
  for (const CardStatus& c : kCardStatuses)
    if (c.status == status) return &c;
  return nullptr;
}

std::string Hex2(int v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", v & 0xFF);
  return s;
}

// The name a result goes by: the library's code name, the card-error status, or "reader status".
std::string NameOf(int result) {
  if (const char* name = ResultName(result)) return name;
  if (const CardStatus* c = FindCardStatus(result)) return c->name;
  return "reader status";
}

Record FailureRecord(const std::string& what, int result) {
  Record r;
  r.Str("error", what).Int("result", result).Str("name", NameOf(result)).Str("text", ResultText(result));
  return r;
}

}  // namespace

const char* ResultName(int result) {
  for (const Code& c : kCodes)
    if (c.value == result) return c.name;
  return nullptr;
}

std::string DescribeResult(int result) {
  const std::string text = ResultText(result);
  const char* name = ResultName(result);
  const std::string head =
      name != nullptr ? std::string(name) + " (" + Hex2(result) : "reader status " + Hex2(result);
  if (name != nullptr) return head + (text.empty() ? ")" : ": " + text + ")");
  return head + (text.empty() ? "" : " (" + text + ")");
}

int Fail(const std::string& what, int result, int card_error_status, unsigned char error_code) {
  const CardStatus* card =
      card_error_status >= 0 && result == card_error_status ? FindCardStatus(result) : nullptr;
  if (JsonOutput()) {
    Record r = FailureRecord(what, result);
    if (card != nullptr)
      r.Int("error_code", error_code).Str("error_text", CardErrorText(card->family, error_code));
    EmitJson(kKindError, r);
  } else if (card != nullptr) {
    const std::string text = CardErrorText(card->family, error_code);
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: %s (status %s), error code %s%s\n", what.c_str(), card->name,
                 Hex2(result).c_str(), Hex2(error_code).c_str(), text.empty() ? "" : (": " + text).c_str());
  } else {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: %s\n", what.c_str(), DescribeResult(result).c_str());
  }
  return kExitFailure;
}

int FailDesfire(const std::string& what, int status, bool card_first) {
  // Results of the exchange itself (no answer, CRC, the card silent) are the library's or the reader's.
  const bool card = card_first && !CardErrorText(CardFamily::kDesfire, status).empty();
  if (!card && (ResultName(status) != nullptr || FindCardStatus(status) != nullptr))
    return Fail(what, status);
  const std::string text = CardErrorText(CardFamily::kDesfire, status);
  if (JsonOutput()) {
    Record r;
    r.Str("error", what).Int("result", status).Str("name", "DESFire status").Str("text", text);
    EmitJson(kKindError, r);
  } else {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: DESFire status %s%s\n", what.c_str(), Hex2(status).c_str(),
                 text.empty() ? "" : (" (" + text + ")").c_str());
  }
  return kExitFailure;
}

int FailAuthentication(const std::string& what, int status, const std::string& library_reason) {
  if (status != RESULT_AUTH_ERROR) return FailDesfire(what, status);
  const bool card = library_reason.empty();
  const std::string text = card ? CardErrorText(CardFamily::kDesfire, status) : ResultText(status);
  if (JsonOutput()) {
    Record r;
    r.Str("error", what).Int("result", status).Str("name", card ? "DESFire status" : "RESULT_AUTH_ERROR");
    r.Str("text", text).Str("side", card ? "card" : "library");
    if (!card) r.Str("reason", library_reason);
    EmitJson(kKindError, r);
  } else if (card) {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: DESFire status 0xAE (%s): the card refused the key\n", what.c_str(),
                 text.c_str());
  } else {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: RESULT_AUTH_ERROR (0xAE): %s: the library refused the card\n",
                 what.c_str(), library_reason.c_str());
  }
  return kExitFailure;
}

int FailOpen(const std::string& what, int result, const std::string& reason) {
  if (JsonOutput()) {
    Record r = FailureRecord(what, result);
    if (!reason.empty()) r.Str("reason", reason);
    EmitJson(kKindError, r);
  } else {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s: %s%s\n", what.c_str(), reason.empty() ? "" : (reason + ": ").c_str(),
                 DescribeResult(result).c_str());
  }
  return kExitConnection;
}

int UsageError(const std::string& command, const std::string& message) {
  ClearProgressLine();
  std::fprintf(stderr, "vorlex: %s\nTry 'vorlex %s--help'.\n", message.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

void Note(const std::string& message) {
  if (JsonOutput()) {
    EmitJson(kKindNote, Record().Str("note", message));
  } else {
    ClearProgressLine();
    std::fprintf(stderr, "vorlex: %s\n", message.c_str());
  }
}

}  // namespace cli
