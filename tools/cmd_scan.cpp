// scan and watch: every card in the field, across the protocol modes the reader reports.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "commands.h"
#include "hex.h"
#include "output.h"
#include "result.h"
#include "sri.h"
#include "type_a.h"
#include "type_b.h"
#include "vicinity.h"
#include "vorlex.h"

namespace cli {

namespace {

// The reader's set of protocols (second information word).
constexpr int kHasIso14443A = 0x01, kHasIso15693 = 0x02, kHasIso14443B = 0x04, kHasIcodeUid = 0x08,
              kHasIso18000 = 0x10;
constexpr unsigned char kNoCard = 0x01;
constexpr int kMaxTypeA = 32, kIcodeRecord = 19, kIcodeUid = 8;

struct Card {
  std::string family, uid;  // together they name the card
  Record record;            // family, uid and what tells its kind
  std::string text;
};

int ScanTypeA(Connection& link, std::vector<Card>& cards) {
  if (const int r = ChangeTo14443A(link.adr(), link.port()); r != RESULT_OK) return Fail("ChangeTo14443A", r);
  int mode = kWupa;
  for (int n = 0; n < kMaxTypeA; ++n, mode = kReqa) {
    TypeACard c;
    const Step step = Activate(link, mode, c);
    if (step.name != nullptr) {
      if (step.result == kIso14443AError && step.error == kNoCard) return kExitOk;
      return Fail(step.name, step.result, kIso14443AError, step.error);
    }
    std::string kind = TypeAKind(c.sak);
    if (IsIso14443_4(c)) {  // its ATS tells a DESFire card from other processor cards
      unsigned char rats[2] = {0xE0, 0x50}, ats[251], length = 251, error = 0;
      if (ISO14443ATransparentCmd(link.adr(), 0xCF, 0x0F, 2, &length, rats, ats, &error, link.port()) ==
              RESULT_OK &&
          IsDesfireAts(ats, length))
        kind = "MIFARE DESFire";
    }
    Card card;
    card.family = "ISO14443A";
    card.uid = Hex(c.uid);
    card.record.Str("family", card.family)
        .Str("uid", card.uid)
        .Int("sak", c.sak)
        .Hex("atqa", c.atqa, 2)
        .Str("type", kind);
    card.text = "ISO14443A  " + card.uid + "  SAK " + Hex(&c.sak, 1) + "  " + kind;
    cards.push_back(std::move(card));
    unsigned char error = 0;
    ISO14443AHalt(link.adr(), &error, link.port());
  }
  return kExitOk;
}

int ScanVicinity(const Args& args, Connection& link, std::vector<Card>& cards) {
  std::vector<VicinityTag> tags;
  if (const int e = InventoryTags(link, tags)) return e;
  for (const VicinityTag& t : tags) {
    Card card;
    card.family = "ISO15693";
    card.uid = ShownUid(args, t.uid);
    const unsigned char dsfid = static_cast<unsigned char>(t.dsfid);
    card.record.Str("family", card.family)
        .Str("uid", card.uid)
        .Str("uid_wire", WireUid(t.uid))
        .Int("dsfid", dsfid);
    card.text = "ISO15693   " + card.uid + "  DSFID " + Hex(&dsfid, 1);
    cards.push_back(std::move(card));
  }
  return kExitOk;
}

int ScanTypeB(Connection& link, std::vector<Card>& cards) {
  const int e = TypeBWalk(link, [&](const TypeBCard& c) {
    Card card;
    card.family = "ISO14443B";
    card.uid = Hex(c.pupi);
    card.record.Str("family", card.family)
        .Str("uid", card.uid)
        .Int("afi", c.app_data[0])
        .Hex("app_data", c.app_data)
        .Hex("prot_info", c.prot_info);
    card.text =
        "ISO14443B  " + card.uid + "  AFI " + Hex(c.app_data.data(), 1) + "  protocol " + Hex(c.prot_info);
    cards.push_back(std::move(card));
    return false;
  });
  if (e) return e;
  bool all = true;
  return SriWalk(
      link,
      [&](unsigned char chip, const std::vector<unsigned char>& uid) {
        Card card;
        card.family = "SRI";
        card.uid = Hex(uid);
        card.record.Str("family", card.family).Str("uid", card.uid).Int("chip_id", chip);
        card.text = "SRI        " + card.uid + "  chip ID " + Hex(&chip, 1);
        cards.push_back(std::move(card));
        return false;
      },
      all);
}

int ScanIcode(Connection& link, std::vector<Card>& cards) {
  if (const int r = ChangeToICODEUID(link.adr(), link.port()); r != RESULT_OK)
    return Fail("ChangeToICODEUID", r);
  unsigned char data[251], count = 0;
  const int r = ICODE_UID_Inventory(link.adr(), data, &count, link.port());
  if (r == 0x0E) return kExitOk;
  if (r != RESULT_OK) return Fail("ICODE_UID_Inventory", r);
  for (int i = 0; i < count && (i + 1) * kIcodeRecord <= 251; ++i) {
    Card card;
    card.family = "ICODE UID";
    card.uid = Hex(data + i * kIcodeRecord, kIcodeUid);
    card.record.Str("family", card.family)
        .Str("uid", card.uid)
        .Hex("record", data + i * kIcodeRecord, kIcodeRecord);
    card.text = "ICODE UID  " + card.uid;
    cards.push_back(std::move(card));
  }
  return kExitOk;
}

int Scan18000(Connection& link, std::vector<Card>& cards) {
  if (const int r = ChangeTo180003M3(link.adr(), link.port()); r != RESULT_OK)
    return Fail("ChangeTo180003M3", r);
  std::vector<unsigned char> data(5000);
  int length = 0, count = 0;
  const int r = Inventory18000(link.adr(), 0x01, data.data(), &length, &count, link.port());
  if (r == 0x0E) return kExitOk;
  if (r != RESULT_OK) return Fail("Inventory18000", r);
  // Each record: the EPC's length, then the EPC.
  for (int at = 0; at < length && at + 1 + data[static_cast<std::size_t>(at)] <= length;
       at += 1 + data[static_cast<std::size_t>(at)]) {
    const std::size_t n = data[static_cast<std::size_t>(at)];
    if (n == 0) break;
    Card card;
    card.family = "ISO18000-3";
    card.uid = Hex(data.data() + at + 1, n);
    card.record.Str("family", card.family).Str("uid", card.uid).Int("epc_bytes", static_cast<long long>(n));
    card.text = "ISO18000-3 " + card.uid + "  EPC";
    cards.push_back(std::move(card));
  }
  return kExitOk;
}

// One pass over every protocol the reader has.
int ScanField(const Args& args, Connection& link, int protocols, std::vector<Card>& cards) {
  if (protocols & kHasIso15693)
    if (const int e = ScanVicinity(args, link, cards)) return e;
  if (protocols & kHasIso14443A)
    if (const int e = ScanTypeA(link, cards)) return e;
  if (protocols & kHasIso14443B)
    if (const int e = ScanTypeB(link, cards)) return e;
  if (protocols & kHasIcodeUid)
    if (const int e = ScanIcode(link, cards)) return e;
  if (protocols & kHasIso18000)
    if (const int e = Scan18000(link, cards)) return e;
  return kExitOk;
}

int Protocols(Connection& link, int& protocols) {
  if (const int e = link.Connect()) return e;
  unsigned char word1[2], info_byte, word2[2], scan_time;
  const int r = GetReaderInformation(link.adr(), word1, &info_byte, word2, &scan_time, link.port());
  if (r != RESULT_OK) return Fail("GetReaderInformation", r);
  protocols = word2[0] | word2[1] << 8;
  return kExitOk;
}

int ScanCommand(const Args& args, Connection& link) {
  int protocols = 0;
  if (const int e = Protocols(link, protocols)) return e;
  std::vector<Card> cards;
  if (const int e = ScanField(args, link, protocols, cards)) return e;
  for (const Card& c : cards) Emit(c.record, c.text);
  if (!JsonOutput()) std::printf("%zu card%s\n", cards.size(), cards.size() == 1 ? "" : "s");
  return kExitOk;
}

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void RequestStop(int) { stop_requested = 1; }

int Watch(const Args& args, Connection& link) {
  const std::string* interval_text = args.Value("--interval");
  const std::string* count_text = args.Value("--count");
  const auto interval = interval_text ? ParseNumber(*interval_text, 0, 60000) : std::optional<long>(500);
  const auto count = count_text ? ParseNumber(*count_text, 1, 1000000000) : std::optional<long>(0);
  if (!interval) return UsageError(args.command, "--interval is 0-60000 milliseconds between polls");
  if (!count) return UsageError(args.command, "--count is the number of events to wait for, 1 or more");
  int protocols = 0;
  if (const int e = Protocols(link, protocols)) return e;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  struct Present {
    Card card;
    int missed = 0;  // polls in a row it did not answer
  };
  std::map<std::string, Present> present;  // by family and UID
  long events = 0;
  auto event = [&](const char* what, const Card& c) {
    Record r;
    r.Str("event", what);
    const std::string body = c.record.Json();
    Emit(Record(r).Raw("card", body), std::string(what) + (what[0] == 'a' ? "  " : "      ") + c.text);
    ++events;
  };
  while (!stop_requested && (*count == 0 || events < *count)) {
    std::vector<Card> cards;
    if (const int e = ScanField(args, link, protocols, cards)) return e;
    std::map<std::string, bool> seen;
    for (Card& c : cards) {
      const std::string key = c.family + " " + c.uid;
      seen[key] = true;
      auto it = present.find(key);
      if (it != present.end()) {
        it->second.missed = 0;
      } else {
        event("arrived", c);
        present.emplace(key, Present{std::move(c)});
      }
      if (*count != 0 && events >= *count) break;
    }
    for (auto it = present.begin(); it != present.end() && (*count == 0 || events < *count);) {
      if (!seen.count(it->first) && ++it->second.missed >= 2) {  // gone for two polls: it left
        event("left", it->second.card);
        it = present.erase(it);
      } else {
        ++it;
      }
    }
    for (long waited = 0; waited < *interval && !stop_requested && (*count == 0 || events < *count);
         waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(20, *interval - waited)));
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return kExitOk;
}

}  // namespace

std::vector<Command> ScanCommands() {
  return {
      {"scan",
       "[--wire-order]",
       "list every card in the field, in every protocol the reader has",
       "Switches through the protocol modes the reader reports (ISO15693, ISO14443A, ISO14443B with\n"
       "SRI, ICODE UID, ISO18000-3) and prints one line a card: family, UID, and what tells its kind\n"
       "(DSFID; SAK and type; AFI and protocol info; chip ID). Cards are halted or sent out of the\n"
       "exchange as they are found; the next mode change wakes them again.",
       {"--wire-order"},
       true,
       0,
       0,
       ScanCommand},
      {"watch",
       "[--interval MS] [--count N] [--wire-order]",
       "report cards as they arrive in the field and leave it",
       "Scans every --interval milliseconds (default 500) and prints an arrived line for each card\n"
       "that enters the field and a left line for each that did not answer two scans in a row. Runs\n"
       "until Ctrl-C (or SIGTERM), or until --count N events were printed; then closes the\n"
       "connection and exits 0. With --json each event is {\"event\": \"arrived\"|\"left\", \"card\": "
       "{...}}.",
       {"--interval", "--count", "--wire-order"},
       true,
       0,
       0,
       Watch},
  };
}

}  // namespace cli
