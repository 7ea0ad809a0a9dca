// scan and watch: every card in the field, across the protocol modes the reader reports, through
// the library's poll round (ScanCards) and its card monitor.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "type_a.h"
#include "vicinity.h"
#include "vorlex.h"

namespace cli {

namespace {

// The reader's set of protocols (second information word).
constexpr int kHasIso14443A = 0x01, kHasIso15693 = 0x02, kHasIso14443B = 0x04, kHasIcodeUid = 0x08,
              kHasIso18000 = 0x10;
constexpr int kMaxCards = 256;
constexpr int kCascadeTag = 0x88;

struct Card {
  std::string family, uid;  // together they name the card
  Record record;            // family, uid and what tells its kind
  std::string text;
};

// Whether the processor card with this UID answers the RATS as a DESFire card does. It is woken
// (the walk left it halted) and selected by its UID, level by level.
bool IsDesfire(Connection& link, const std::vector<unsigned char>& uid) {
  using Select = int(VORLEX_CALL*)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
  static constexpr Select kSelect[] = {ISO14443ASelectLevel1, ISO14443ASelectLevel2, ISO14443ASelectLevel3};
  unsigned char atqa[2], sak = 0, error = 0;
  if (ChangeTo14443A(link.adr(), link.port()) != RESULT_OK ||
      ISO14443ARequest(link.adr(), kWupa, atqa, &error, link.port()) != RESULT_OK)
    return false;
  for (size_t at = 0, level = 0; level < 3; ++level) {
    const bool last = uid.size() - at == 4;
    unsigned char part[4];
    for (int i = 0; i < 4; ++i)
      part[i] = last     ? uid[at + static_cast<size_t>(i)]
                : i == 0 ? kCascadeTag
                         : uid[at + static_cast<size_t>(i) - 1];
    if (kSelect[level](link.adr(), part, &sak, &error, link.port()) != RESULT_OK) return false;
    if (last) break;
    at += 3;
  }
  unsigned char rats[2] = {0xE0, 0x50}, ats[251], length = 251;
  return ISO14443ATransparentCmd(link.adr(), 0xCF, 0x0F, 2, &length, rats, ats, &error, link.port()) ==
             RESULT_OK &&
         IsDesfireAts(ats, length);
}

Card CardOf(const Args& args, Connection& link, const VorlexCardEvent& e) {
  const std::vector<unsigned char> uid(e.Uid, e.Uid + e.UidLen);
  const unsigned char* info = e.Info;
  Card card;
  Record& r = card.record;
  switch (e.Family) {
    case VORLEX_WATCH_ISO15693:
      card.family = "ISO15693";
      card.uid = ShownUid(args, uid);
      r.Str("family", card.family).Str("uid", card.uid).Str("uid_wire", WireUid(uid)).Int("dsfid", info[0]);
      card.text = "ISO15693   " + card.uid + "  DSFID " + Hex(info, 1);
      break;
    case VORLEX_WATCH_ISO14443A: {
      const unsigned char sak = info[2];
      std::string kind = TypeAKind(sak);
      if ((sak & 0x20) != 0 && IsDesfire(link, uid)) kind = "MIFARE DESFire";  // its ATS tells
      card.family = "ISO14443A";
      card.uid = Hex(uid);
      r.Str("family", card.family)
          .Str("uid", card.uid)
          .Int("sak", sak)
          .Hex("atqa", info, 2)
          .Str("type", kind);
      card.text = "ISO14443A  " + card.uid + "  SAK " + Hex(&sak, 1) + "  " + kind;
      break;
    }
    case VORLEX_WATCH_ISO14443B: {
      const std::vector<unsigned char> app(info, info + 4), prot(info + 4, info + 7);
      card.family = "ISO14443B";
      card.uid = Hex(uid);
      r.Str("family", card.family)
          .Str("uid", card.uid)
          .Int("afi", app[0])
          .Hex("app_data", app)
          .Hex("prot_info", prot);
      card.text = "ISO14443B  " + card.uid + "  AFI " + Hex(info, 1) + "  protocol " + Hex(prot);
      break;
    }
    case VORLEX_WATCH_SRI:
      card.family = "SRI";
      card.uid = Hex(uid);
      r.Str("family", card.family).Str("uid", card.uid).Int("chip_id", info[0]);
      card.text = "SRI        " + card.uid + "  chip ID " + Hex(info, 1);
      break;
    case VORLEX_WATCH_ICODE_UID: {
      std::vector<unsigned char> record = uid;
      record.insert(record.end(), info, info + e.InfoLen);
      card.family = "ICODE UID";
      card.uid = Hex(uid);
      r.Str("family", card.family).Str("uid", card.uid).Hex("record", record);
      card.text = "ICODE UID  " + card.uid;
      break;
    }
    default: {  // ISO18000-3: Info holds the EPC's length and what Uid could not
      std::vector<unsigned char> epc = uid;
      if (e.InfoLen > 1) epc.insert(epc.end(), info + 1, info + e.InfoLen);
      card.family = "ISO18000-3";
      card.uid = Hex(epc);
      r.Str("family", card.family).Str("uid", card.uid).Int("epc_bytes", info[0]);
      card.text = "ISO18000-3 " + card.uid + "  EPC";
      break;
    }
  }
  return card;
}

// The families to poll: --families, else every one the reader reports.
std::optional<int> Families(const Args& args, Connection& link, int& exit_code) {
  exit_code = kExitOk;
  if (const std::string* list = args.Value("--families")) {
    static const std::map<std::string, int> kNames = {{"iso15693", VORLEX_WATCH_ISO15693},
                                                      {"iso14443a", VORLEX_WATCH_ISO14443A},
                                                      {"iso14443b", VORLEX_WATCH_ISO14443B},
                                                      {"sri", VORLEX_WATCH_SRI},
                                                      {"icode-uid", VORLEX_WATCH_ICODE_UID},
                                                      {"iso18000-3", VORLEX_WATCH_ISO18000_3},
                                                      {"all", VORLEX_WATCH_ALL}};
    int families = 0;
    std::stringstream names(*list);
    for (std::string name; std::getline(names, name, ',');) {
      const auto it = kNames.find(name);
      if (it == kNames.end()) {
        exit_code = UsageError(args.command,
                               "--families is a comma-separated list of iso15693, iso14443a, "
                               "iso14443b, sri, icode-uid, iso18000-3 or all");
        return std::nullopt;
      }
      families |= it->second;
    }
    if (families == 0) {
      exit_code = UsageError(args.command, "--families names no family");
      return std::nullopt;
    }
    if ((exit_code = link.Connect()) != kExitOk) return std::nullopt;
    return families;
  }
  if ((exit_code = link.Connect()) != kExitOk) return std::nullopt;
  unsigned char word1[2], info_byte, word2[2], scan_time;
  const int r = GetReaderInformation(link.adr(), word1, &info_byte, word2, &scan_time, link.port());
  if (r != RESULT_OK) {
    exit_code = Fail("GetReaderInformation", r);
    return std::nullopt;
  }
  const int protocols = word2[0] | word2[1] << 8;
  return ((protocols & kHasIso15693) ? VORLEX_WATCH_ISO15693 : 0) |
         ((protocols & kHasIso14443A) ? VORLEX_WATCH_ISO14443A : 0) |
         ((protocols & kHasIso14443B) ? VORLEX_WATCH_ISO14443B | VORLEX_WATCH_SRI : 0) |
         ((protocols & kHasIcodeUid) ? VORLEX_WATCH_ICODE_UID : 0) |
         ((protocols & kHasIso18000) ? VORLEX_WATCH_ISO18000_3 : 0);
}

int ScanCommand(const Args& args, Connection& link) {
  int exit_code = kExitOk;
  const std::optional<int> families = Families(args, link, exit_code);
  if (!families) return exit_code;
  if (*families == 0) return Fail("ScanCards", RESULT_BAD_PARAM);  // a reader with no protocol
  std::vector<VorlexCardEvent> found(kMaxCards);
  int count = 0;
  const int r = ScanCards(link.port(), *families, found.data(), kMaxCards, &count);
  if (r != RESULT_OK) return Fail("ScanCards", r);
  count = std::min(count, kMaxCards);
  std::vector<Card> cards;
  for (int i = 0; i < count; ++i) cards.push_back(CardOf(args, link, found[static_cast<size_t>(i)]));
  for (const Card& c : cards) Emit(c.record, c.text);
  if (!JsonOutput()) std::printf("%zu card%s\n", cards.size(), cards.size() == 1 ? "" : "s");
  return kExitOk;
}

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void RequestStop(int) { stop_requested = 1; }

// What the monitor's callback needs; the callback runs on the library's thread, one at a time.
struct Watching {
  Watching(const Args& a, Connection& l, long n) : args(a), link(l), count(n) {}
  const Args& args;
  Connection& link;
  const long count;                     // 0: no end
  long events = 0;                      // printed; callback only
  std::map<std::string, Card> present;  // by family and UID, as it arrived; callback only
  std::atomic<bool> done{false};
};

void VORLEX_CALL OnCardEvent(const VorlexCardEvent* e, void* context) {
  auto& w = *static_cast<Watching*>(context);
  if (w.done.load()) return;
  // A departure repeats its arrival's Uid and Info: together they name the card, an EPC longer
  // than Uid too.
  const std::string key = std::to_string(e->Family) + " " + Hex(e->Uid, static_cast<size_t>(e->UidLen)) +
                          "/" + Hex(e->Info, static_cast<size_t>(e->InfoLen));
  if (e->Kind == VORLEX_EVENT_READER_LOST) {
    Note(std::string("the reader was lost (") + GetResultText(e->Result) + "); opening it again");
    return;
  }
  if (e->Kind == VORLEX_EVENT_READER_BACK) {
    Note("the reader is back");
    return;
  }
  const bool arrived = e->Kind == VORLEX_EVENT_ARRIVED;
  if (!arrived && e->Kind != VORLEX_EVENT_LEFT) return;
  if (arrived) w.present[key] = CardOf(w.args, w.link, *e);
  const auto it = w.present.find(key);
  if (it == w.present.end()) return;
  const Card& c = it->second;
  const char* what = arrived ? "arrived" : "left";
  Record r;
  r.Str("event", what);
  Emit(Record(r).Raw("card", c.record.Json()), std::string(what) + (arrived ? "  " : "      ") + c.text);
  if (!arrived) w.present.erase(it);
  if (w.count != 0 && ++w.events >= w.count) w.done.store(true);
}

int Watch(const Args& args, Connection& link) {
  const std::string* interval_text = args.Value("--interval");
  const std::string* count_text = args.Value("--count");
  const auto interval = interval_text ? ParseNumber(*interval_text, 0, 60000) : std::optional<long>(500);
  const auto count = count_text ? ParseNumber(*count_text, 1, 1000000000) : std::optional<long>(0);
  if (!interval) return UsageError(args.command, "--interval is 0-60000 milliseconds between polls");
  if (!count) return UsageError(args.command, "--count is the number of events to wait for, 1 or more");
  int exit_code = kExitOk;
  const std::optional<int> families = Families(args, link, exit_code);
  if (!families) return exit_code;
  Watching watching(args, link, *count);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // A card is gone when it missed two polls in a row.
  const int r =
      StartCardMonitor(link.port(), *families, static_cast<int>(*interval), 2, OnCardEvent, &watching);
  if (r == RESULT_OK) {
    while (!stop_requested && !watching.done.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StopCardMonitor(link.port());
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return r == RESULT_OK ? kExitOk : Fail("StartCardMonitor", r);
}

}  // namespace

std::vector<Command> ScanCommands() {
  return {
      {"scan",
       "[--families LIST] [--wire-order]",
       "list every card in the field, in every protocol the reader has",
       "Switches through the protocol modes the reader reports (ISO15693, ISO14443A, ISO14443B with\n"
       "SRI, ICODE UID, ISO18000-3), or those --families names, and prints one line a card: family,\n"
       "UID, and what tells its kind (DSFID; SAK and type; AFI and protocol info; chip ID). Cards are\n"
       "halted or sent out of the exchange as they are found; the next mode change wakes them again.\n"
       "--families: a comma-separated list of iso15693, iso14443a, iso14443b, sri, icode-uid,\n"
       "iso18000-3, or all.",
       {"--families", "--wire-order"},
       true,
       0,
       0,
       ScanCommand},
      {"watch",
       "[--interval MS] [--count N] [--families LIST] [--wire-order]",
       "report cards as they arrive in the field and leave it",
       "Scans every --interval milliseconds (default 500) and prints an arrived line for each card\n"
       "that enters the field and a left line for each that did not answer two scans in a row. Runs\n"
       "until Ctrl-C (or SIGTERM), or until --count N events were printed; then closes the\n"
       "connection and exits 0. With --json each event is {\"event\": \"arrived\"|\"left\", \"card\": "
       "{...}}.\n"
       "--families: as for scan. A reader that is lost is opened again (a note says so), and the\n"
       "cards it sees then arrive again.",
       {"--interval", "--count", "--families", "--wire-order"},
       true,
       0,
       0,
       Watch},
  };
}

}  // namespace cli
