#include "type_a.h"

#include <cstring>

#include "hex.h"
#include "result.h"
#include "vorlex.h"

namespace cli {

namespace {

constexpr unsigned char kSakUidNotComplete = 0x04, kCascadeTag = 0x88;
constexpr unsigned char kNoCard = 0x01;  // the reader's code: no card answered
constexpr int kMaxCards = 16;

}  // namespace

const char* TypeAKind(unsigned char sak) {
  switch (sak) {
    case 0x08:
      return "MIFARE Classic 1K";
    case 0x18:
      return "MIFARE Classic 4K";
    case 0x00:
      return "MIFARE Ultralight";
    default:
      return (sak & 0x20) != 0 ? "ISO14443-4" : "ISO14443A";
  }
}

Step Activate(Connection& link, int request_mode, TypeACard& card) {
  using Anticoll = int(VORLEX_CALL*)(unsigned char*, int, unsigned char*, unsigned char*, int);
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static constexpr Anticoll kAnticoll[] = {ISO14443AAnticollLevel1, ISO14443AAnticollLevel2,
                                           ISO14443AAnticollLevel3};
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  static constexpr const char* kAnticollName[] = {"ISO14443AAnticollLevel1", "ISO14443AAnticollLevel2",
                                                  "ISO14443AAnticollLevel3"};
  static constexpr const char* kSelectName[] = {"ISO14443ASelectLevel1", "ISO14443ASelectLevel2",
                                                "ISO14443ASelectLevel3"};
  Step step;
  unsigned char part[4];
  if ((step.result = ISO14443ARequest(link.adr(), request_mode, card.atqa, &step.error, link.port())) !=
      RESULT_OK)
    return {"ISO14443ARequest", step.result, step.error};
  card.uid.clear();
  for (int level = 0; level < 3; ++level) {
    if ((step.result = kAnticoll[level](link.adr(), 0, part, &step.error, link.port())) != RESULT_OK)
      return {kAnticollName[level], step.result, step.error};
    if ((step.result = kSelect[level](link.adr(), part, &card.sak, &step.error, link.port())) != RESULT_OK)
      return {kSelectName[level], step.result, step.error};
    // Before the last level the four bytes are the cascade tag and three UID bytes.
    const bool more = (card.sak & kSakUidNotComplete) != 0 && part[0] == kCascadeTag;
    card.uid.insert(card.uid.end(), part + (more ? 1 : 0), part + 4);
    if (!more) return step;
  }
  return {"activation (the UID did not end after three cascade levels)", RESULT_BAD_RESPONSE, 0};
}

Step Reselect(Connection& link, TypeACard& card) {
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  static constexpr const char* kSelectName[] = {"ISO14443ASelectLevel1", "ISO14443ASelectLevel2",
                                                "ISO14443ASelectLevel3"};
  const std::vector<unsigned char>& uid = card.uid;
  if (uid.size() != 4 && uid.size() != 7 && uid.size() != 10)
    return {"ISO14443ASelectLevel1", RESULT_BAD_PARAM, 0};
  Step step;
  if ((step.result = ISO14443ARequest(link.adr(), kWupa, card.atqa, &step.error, link.port())) != RESULT_OK)
    return {"ISO14443ARequest", step.result, step.error};
  // Each level but the last: the cascade tag and three UID bytes; the last: four.
  const std::size_t levels = uid.size() == 4 ? 1 : uid.size() == 7 ? 2 : 3;
  for (std::size_t level = 0, at = 0; level < levels; ++level) {
    unsigned char part[4];
    const bool last = level + 1 == levels;
    std::size_t k = 0;
    if (!last) part[k++] = kCascadeTag;
    while (k < 4) part[k++] = uid[at++];
    if ((step.result = kSelect[level](link.adr(), part, &card.sak, &step.error, link.port())) != RESULT_OK)
      return {kSelectName[level], step.result, step.error};
  }
  return step;
}

int FindTypeA(Connection& link, const std::vector<unsigned char>* uid,
              const std::function<bool(const TypeACard&)>& fits, const std::string& what, TypeACard& card) {
  if (const int e = link.Connect()) return e;
  if (const int r = ChangeTo14443A(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443A", r);
  // A card named by its UID is selected by it at once: no anticollision, no other card halted.
  if (uid != nullptr) {
    card.uid = *uid;
    if (Reselect(link, card).name == nullptr) return kExitOk;
  }
  int mode = kWupa;  // the first request also wakes cards that an earlier run left halted
  for (int tries = 0; tries < kMaxCards; ++tries, mode = kReqa) {
    const Step step = Activate(link, mode, card);
    if (step.name != nullptr) {
      if (step.result == kIso14443AError && step.error == kNoCard) break;  // every card was looked at
      return Fail(step.name, step.result, kIso14443AError, step.error);
    }
    if (uid != nullptr ? card.uid == *uid : fits(card)) return kExitOk;
    unsigned char error = 0;
    ISO14443AHalt(link.adr(), &error, link.port());
  }
  Note(uid != nullptr ? "no card with UID " + Hex(*uid) + " answered" : "no " + what + " in the field");
  return kExitFailure;
}

bool ParseTypeAUid(const std::string& command, const std::string* text,
                   std::optional<std::vector<unsigned char>>& out) {
  if (text == nullptr) return true;
  out = ParseHex(*text);
  if (out && (out->size() == 4 || out->size() == 7 || out->size() == 10)) return true;
  UsageError(command, "--uid needs a UID of 4, 7 or 10 hex bytes");
  return false;
}

}  // namespace cli
