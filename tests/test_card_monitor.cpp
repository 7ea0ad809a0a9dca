// Card monitors against the emulator: cards of every family arriving and leaving while it polls,
// several at once, the callback and queue forms, commands racing the monitor, the reader lost and
// back, closes and the unload while a callback runs, many connections at once, and bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/hex.h"
#include "events/event_queue.h"
#include "field_control.h"
#include "support/sim_fixture.h"
#include "support/system.h"
#include "support/tcp_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using nlohmann::json;
using vorlex::sim::Bytes;
using vorlex::sim::ParseHex;

constexpr int kWaitMs = 15000;  // a bound for what should come within a few rounds

// The events a callback was given, for the test's thread to wait on.
class Collector {
 public:
  static void VORLEX_CALL Callback(const VorlexCardEvent* event, void* self) {
    static_cast<Collector*>(self)->Add(*event);
  }

  void Add(const VorlexCardEvent& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }

  // Waits until `done` holds for the events so far; false after kWaitMs.
  bool WaitFor(const std::function<bool(const std::vector<VorlexCardEvent>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return done(events_); });
  }

  std::vector<VorlexCardEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<VorlexCardEvent> events_;
};

Bytes UidOf(const VorlexCardEvent& e) { return Bytes(e.Uid, e.Uid + e.UidLen); }
Bytes InfoOf(const VorlexCardEvent& e) { return Bytes(e.Info, e.Info + e.InfoLen); }

size_t Count(const std::vector<VorlexCardEvent>& events, int kind, const Bytes& uid = {}) {
  size_t n = 0;
  for (const VorlexCardEvent& e : events)
    if (e.Kind == kind && (uid.empty() || UidOf(e) == uid)) ++n;
  return n;
}

std::function<bool(const std::vector<VorlexCardEvent>&)> Has(int kind, const Bytes& uid = {}, size_t n = 1) {
  return [=](const std::vector<VorlexCardEvent>& events) { return Count(events, kind, uid) >= n; };
}

// Every event numbered 1, 2, 3, ... in the order it came.
void ExpectNoGap(const std::vector<VorlexCardEvent>& events) {
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].Sequence, i + 1) << "event " << i;
}

std::shared_ptr<vorlex::sim::Reader> Deck(const json& cards) {
  return vorlex::sim::BuildReader(json{{"cards", cards}});
}

// An emulated reader holding `cards`, opened over a serial line or TCP.
class Field {
 public:
  Field(bool over_tcp, const json& cards, int com = 1) {
    if (over_tcp)
      tcp_ = std::make_unique<vorlex::test::TcpReader>(0, Deck(cards));
    else
      serial_ = std::make_unique<vorlex::test::SerialReader>(com, Deck(cards));
    EXPECT_EQ(tcp_ ? tcp_->Open() : serial_->Open(), RESULT_OK);
  }

  int port() const { return tcp_ ? tcp_->port() : serial_->port(); }
  vorlex::sim::Server& server() { return tcp_ ? tcp_->server() : serial_->server(); }
  unsigned char adr() const { return tcp_ ? tcp_->adr : serial_->adr; }
  std::string Control(const std::string& line) {
    return vorlex::sim::RunControlLine(server().reader(), line);
  }
  // The serial fixture serves TCP where there are no pseudo-terminals (Windows).
  bool over_tcp() const { return tcp_ != nullptr || serial_->over_tcp(); }
  int Close() { return over_tcp() ? CloseNetPort(port()) : CloseSpecComPort(port()); }

 private:
  std::unique_ptr<vorlex::test::TcpReader> tcp_;
  std::unique_ptr<vorlex::test::SerialReader> serial_;
};

struct FamilyCase {
  const char* name;
  int family;
  json card;
  const char* remove;  // the UID the control command names
  const char* uid;     // the event's Uid
  const char* info;    // the event's Info (null: not known beforehand)
};

const FamilyCase kFamilies[] = {
    {"ISO15693",
     VORLEX_WATCH_ISO15693,
     {{"kind", "iso15693"}, {"uid", "01 23 45 67 00 01 04 E0"}, {"dsfid", 0x2A}},
     "01 23 45 67 00 01 04 E0",
     "01 23 45 67 00 01 04 E0",
     "2A"},
    // A 7-byte UID takes two cascade levels.
    {"ISO14443A",
     VORLEX_WATCH_ISO14443A,
     {{"kind", "mifare_classic_4k"}, {"uid", "04 A2 19 3B 6C 58 80"}},
     "04 A2 19 3B 6C 58 80",
     "04 A2 19 3B 6C 58 80",
     "42 00 18"},
    {"ISO14443B",
     VORLEX_WATCH_ISO14443B,
     {{"kind", "iso14443b"}, {"pupi", "B1 4C 0E 21"}, {"app_data", "07 00 00 01"}, {"prot_info", "00 81 71"}},
     "B1 4C 0E 21",
     "B1 4C 0E 21",
     "07 00 00 01 00 81 71"},
    // Info: the chip ID, drawn at random.
    {"SRI",
     VORLEX_WATCH_SRI,
     {{"kind", "sri512"}, {"uid", "01 02 03 04 05 06 02 D0"}},
     "01 02 03 04 05 06 02 D0",
     "01 02 03 04 05 06 02 D0",
     nullptr},
    {"ICODE_UID",
     VORLEX_WATCH_ICODE_UID,
     {{"kind", "icode_uid"},
      {"record", "E0 04 00 00 11 22 33 44 01 02 03 04 05 06 07 08 09 0A 0B"},
      {"destroy_code", "12 34 56"}},
     "E0 04 00 00 11 22 33 44",
     "E0 04 00 00 11 22 33 44",
     "01 02 03 04 05 06 07 08 09 0A 0B"},
    // An EPC longer than Uid: its length and the rest go into Info.
    {"ISO18000_3",
     VORLEX_WATCH_ISO18000_3,
     {{"kind", "iso18000_3m3"}, {"epc", "30 08 33 B2 DD D9 01 40 00 00 00 01 AA BB"}, {"memory", ""}},
     "30 08 33 B2 DD D9 01 40 00 00 00 01 AA BB",
     "30 08 33 B2 DD D9 01 40 00 00 00 01",
     "0E AA BB"},
};

class EveryFamily : public ::testing::TestWithParam<FamilyCase> {};

// A card added while the monitor polls arrives with the family's Uid and Info, and leaves when it
// is removed; a card of another family in the field is never reported.
TEST_P(EveryFamily, ArrivesAndLeaves) {
  const FamilyCase& c = GetParam();
  const json other = c.family == VORLEX_WATCH_ISO15693 ? kFamilies[1].card : kFamilies[0].card;
  Field field(false, json::array({other}));
  Collector got;
  ASSERT_EQ(StartCardMonitor(field.port(), c.family, 5, 1, Collector::Callback, &got), RESULT_OK);
  ASSERT_EQ(field.Control("add " + c.card.dump()), "ok added");
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED)));
  ASSERT_EQ(field.Control(std::string("remove ") + c.remove).rfind("ok removed", 0), 0u);
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_LEFT)));
  EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);

  const auto events = got.events();
  ASSERT_EQ(events.size(), 2u);
  ExpectNoGap(events);
  for (const VorlexCardEvent& e : events) {
    EXPECT_EQ(e.Family, c.family);
    EXPECT_EQ(e.Port, field.port());
    EXPECT_EQ(vorlex::test::Hex(UidOf(e)), vorlex::test::Hex(ParseHex(c.uid)));
    if (c.info != nullptr)
      EXPECT_EQ(vorlex::test::Hex(InfoOf(e)), vorlex::test::Hex(ParseHex(c.info)));
    else
      EXPECT_EQ(e.InfoLen, 1);
  }
  EXPECT_EQ(events[0].Kind, VORLEX_EVENT_ARRIVED);
  EXPECT_EQ(events[1].Kind, VORLEX_EVENT_LEFT);
}

INSTANTIATE_TEST_SUITE_P(CardMonitor, EveryFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Every card of a crowded field, several of each family, is reported once; those removed leave,
// the others stay.
TEST(CardMonitor, SeveralCardsOfEachFamilyEachOnce) {
  const json cards = json::array({
      {{"kind", "mifare_classic_1k"}, {"uid", "11 22 33 44"}},
      {{"kind", "mifare_classic_4k"}, {"uid", "04 A2 19 3B 6C 58 80"}},
      {{"kind", "mifare_ultralight"}, {"uid", "04 15 9E 2A 7C 31 80"}},
      {{"kind", "iso15693"}, {"uid", "01 00 00 00 00 01 04 E0"}},
      {{"kind", "iso15693"}, {"uid", "02 00 00 00 00 01 04 E0"}},
      {{"kind", "iso14443b"}, {"pupi", "B1 00 00 01"}},
      {{"kind", "iso14443b"}, {"pupi", "B1 00 00 02"}},
      {{"kind", "sri512"}, {"uid", "01 00 00 00 00 00 02 D0"}},
      {{"kind", "sri4k"}, {"uid", "02 00 00 00 00 00 02 D0"}},
      {{"kind", "sri512"}, {"uid", "03 00 00 00 00 00 02 D0"}},
  });
  Field field(false, cards);
  Collector got;
  ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ALL, 0, 2, Collector::Callback, &got), RESULT_OK);
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED, {}, cards.size())));
  // A few rounds more: nothing arrives twice, nothing leaves.
  const size_t requests = field.server().requests().size();
  ASSERT_TRUE(field.server().WaitForRequests(requests + 100, kWaitMs));
  for (const char* uid : {"11 22 33 44", "02 00 00 00 00 01 04 E0", "B1 00 00 01", "03 00 00 00 00 00 02 D0"})
    ASSERT_EQ(field.Control(std::string("remove ") + uid).rfind("ok removed", 0), 0u);
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_LEFT, {}, 4)));
  EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);

  const auto events = got.events();
  ExpectNoGap(events);
  EXPECT_EQ(Count(events, VORLEX_EVENT_ARRIVED), cards.size());
  EXPECT_EQ(Count(events, VORLEX_EVENT_LEFT), 4u);
  for (const json& card : cards) {
    const Bytes uid =
        ParseHex(card.contains("uid") ? card["uid"].get<std::string>() : card["pupi"].get<std::string>());
    EXPECT_EQ(Count(events, VORLEX_EVENT_ARRIVED, uid), 1u) << vorlex::test::Hex(uid);
  }
}

// One round on the caller's thread: every card of the default deck, each once, families in the
// round's order; what does not fit is counted, never written.
TEST(CardMonitor, AScanFindsEveryCardOnce) {
  vorlex::test::SerialReader reader;
  ASSERT_EQ(reader.Open(), RESULT_OK);
  VorlexCardEvent cards[32];
  int count = 0;
  ASSERT_EQ(ScanCards(reader.port(), VORLEX_WATCH_ALL, cards, 32, &count), RESULT_OK);
  ASSERT_EQ(count, 13);
  const int families[] = {VORLEX_WATCH_ISO15693,  VORLEX_WATCH_ISO15693,  VORLEX_WATCH_ISO14443A,
                          VORLEX_WATCH_ISO14443A, VORLEX_WATCH_ISO14443A, VORLEX_WATCH_ISO14443A,
                          VORLEX_WATCH_ISO14443A, VORLEX_WATCH_ISO14443B, VORLEX_WATCH_SRI,
                          VORLEX_WATCH_SRI,       VORLEX_WATCH_ICODE_UID, VORLEX_WATCH_ISO18000_3,
                          VORLEX_WATCH_ISO18000_3};
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(cards[i].Family, families[i]) << i;
    EXPECT_EQ(cards[i].Kind, VORLEX_EVENT_ARRIVED);
    EXPECT_EQ(cards[i].Sequence, static_cast<unsigned int>(i + 1));
    for (int k = 0; k < i; ++k)
      EXPECT_FALSE(cards[k].Family == cards[i].Family && UidOf(cards[k]) == UidOf(cards[i])) << i;
  }
  VorlexCardEvent two[3] = {};
  two[2].Kind = 99;
  ASSERT_EQ(ScanCards(reader.port(), VORLEX_WATCH_ISO14443A, two, 2, &count), RESULT_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(two[2].Kind, 99) << "written past MaxCards";
  EXPECT_EQ(ScanCards(reader.port(), 0, cards, 32, &count), RESULT_BAD_PARAM);
  EXPECT_EQ(ScanCards(reader.port(), VORLEX_WATCH_ALL, cards, -1, &count), RESULT_BAD_PARAM);
  EXPECT_EQ(ScanCards(reader.port(), VORLEX_WATCH_ALL, nullptr, 1, &count), RESULT_BAD_PARAM);
  EXPECT_EQ(ScanCards(reader.port(), VORLEX_WATCH_ALL, cards, 32, nullptr), RESULT_BAD_PARAM);
  EXPECT_EQ(ScanCards(reader.port() + 1, VORLEX_WATCH_ALL, cards, 32, &count), RESULT_NO_PORT);
}

// The frames of a round: a family polled alone in the mode already set sends its inventory only;
// ISO14443A always starts with a fresh field (halted cards answer no REQA); two families switch.
TEST(CardMonitor, ARoundLeavesOutTheModeChangeOnlyWhereItCan) {
  struct Case {
    int families;
    std::vector<Bytes> round;  // the frames of one round after the first
  };
  constexpr uint8_t kAdr = 0x00;
  using vorlex::test::RequestFrame;
  const Case cases[] = {
      {VORLEX_WATCH_ISO15693, {RequestFrame(kAdr, 0x01, 0x00, {})}},
      {VORLEX_WATCH_ISO14443A, {RequestFrame(kAdr, 0x00, 0x05, {}), RequestFrame(kAdr, 0x41, 0x10, {0x52})}},
      {VORLEX_WATCH_ISO15693 | VORLEX_WATCH_ICODE_UID,
       {RequestFrame(kAdr, 0x00, 0x06, {}), RequestFrame(kAdr, 0x01, 0x00, {}),
        RequestFrame(kAdr, 0x00, 0x0A, {}), RequestFrame(kAdr, 0x01, 0x20, {})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.families);
    Field field(false, json::array());
    VorlexCardEvent e;
    ASSERT_EQ(StartCardMonitor(field.port(), c.families, 0, 1, nullptr, nullptr), RESULT_OK);
    ASSERT_TRUE(field.server().WaitForRequests(1 + 6 * c.round.size(), kWaitMs));
    ASSERT_EQ(StopCardMonitor(field.port()), RESULT_OK);
    EXPECT_EQ(WaitCardEvent(field.port(), &e, 0), RESULT_NO_MONITOR);
    const auto frames = field.server().TakeRequests();
    // After the probe and the first round, every round is the same frames.
    const size_t first = 1 + c.round.size() + (c.families == VORLEX_WATCH_ISO15693 ? 1 : 0);
    for (size_t i = first; i + c.round.size() <= frames.size(); i += c.round.size())
      for (size_t k = 0; k < c.round.size(); ++k)
        ASSERT_EQ(vorlex::test::Hex(frames[i + k]), vorlex::test::Hex(c.round[k])) << "frame " << i + k;
  }
}

struct ReadOnArrival {
  int port = 0;
  unsigned char adr = 0;
  std::atomic<int> calls{0};
  std::atomic<int> stop_result{-1};
  int read_result = -1;
  unsigned char block[16] = {};
};

// "On arrival, read block N": inside the callback no round runs, so the card stays as the program
// selects it. The callback then stops its own monitor, which returns at once; nothing comes after.
void VORLEX_CALL ReadBlockOneAndStop(const VorlexCardEvent* event, void* context) {
  auto* r = static_cast<ReadOnArrival*>(context);
  if (r->calls++ != 0 || event->Kind != VORLEX_EVENT_ARRIVED) return;
  unsigned char err = 0, key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The monitor leaves type A cards halted: wake it (WUPA) and select it again.
  if (vorlex::test::ActivateTypeA(&r->adr, r->port, 0x52, &err) >= 0 &&
      ISO14443AAuthKey(&r->adr, 0x60, 1, key, &err, r->port) == RESULT_OK)
    r->read_result = ISO14443ARead(&r->adr, 1, r->block, &err, r->port);
  r->stop_result = StopCardMonitor(r->port);
}

TEST(CardMonitor, ACallbackReadsTheCardAndStopsItsMonitor) {
  Field field(false, json::array({{{"kind", "mifare_classic_1k"},
                                   {"uid", "11 22 33 44"},
                                   {"blocks", {{"1", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"}}}}}));
  ReadOnArrival r;
  r.port = field.port();
  r.adr = field.adr();
  ASSERT_EQ(StartCardMonitor(r.port, VORLEX_WATCH_ISO14443A, 0, 1, ReadBlockOneAndStop, &r), RESULT_OK);
  ASSERT_TRUE(vorlex::test::WaitUntil([&] { return r.stop_result.load() != -1; }, kWaitMs));
  EXPECT_EQ(r.stop_result.load(), RESULT_OK);
  EXPECT_EQ(r.read_result, RESULT_OK);
  EXPECT_EQ(vorlex::test::Hex(Bytes(r.block, r.block + 16)),
            "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  // It ended on its own: the index has no monitor, and a new one may start.
  EXPECT_TRUE(vorlex::test::WaitUntil([&] { return StopCardMonitor(r.port) == RESULT_NO_MONITOR; }, kWaitMs));
  field.Control("remove 11 22 33 44");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(r.calls.load(), 1);
  Collector got;
  EXPECT_EQ(StartCardMonitor(r.port, VORLEX_WATCH_ISO14443A, 0, 1, Collector::Callback, &got), RESULT_OK);
  EXPECT_EQ(StopCardMonitor(r.port), RESULT_OK);
}

// Commands of other threads run between the monitor's walks: each gets its own answer, and the
// cards in the field never seem to leave.
TEST(CardMonitor, CommandsRacingTheMonitorGetTheirOwnAnswers) {
  for (bool over_tcp : {false, true}) {
    SCOPED_TRACE(over_tcp ? "TCP" : "serial");
    Field field(over_tcp, json::array({kFamilies[0].card, kFamilies[1].card, kFamilies[2].card}));
    Collector got;
    ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ALL, 0, 1, Collector::Callback, &got), RESULT_OK);
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t)
      callers.emplace_back([&] {
        for (int i = 0; i < 40; ++i) {
          unsigned char adr = field.adr(), word1[2], info, word2[2], scan;
          if (GetReaderInformation(&adr, word1, &info, word2, &scan, field.port()) != RESULT_OK ||
              info != 0x76)
            ++failures;
        }
      });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED, {}, 3)));
    EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);
    EXPECT_EQ(Count(got.events(), VORLEX_EVENT_LEFT), 0u);
  }
}

// A program that gives the reader a new bus address keeps its monitor: the monitor speaks to the
// new address from the next walk on, and the reader is never taken for lost.
TEST(CardMonitor, ANewReaderAddressIsFollowed) {
  Field field(false, json::array({kFamilies[0].card}));
  Collector got;
  ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ISO15693, 5, 1, Collector::Callback, &got),
            RESULT_OK);
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED)));
  unsigned char adr = field.adr(), new_adr = 0x05;
  ASSERT_EQ(WriteComAdr(&adr, &new_adr, field.port()), RESULT_OK);
  field.Control(std::string("remove ") + kFamilies[0].remove);
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_LEFT)));
  EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);
  EXPECT_EQ(Count(got.events(), VORLEX_EVENT_READER_LOST), 0u);
}

// The queue form: events in order from WaitCardEvent, "nothing within TimeoutMs" when there is none.
TEST(CardMonitor, TheQueueFormHandsOutEventsInOrder) {
  Field field(false, json::array());
  VorlexCardEvent e{};
  ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ISO15693, 0, 1, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(WaitCardEvent(field.port(), &e, 50), RESULT_NO_EVENT);
  ASSERT_EQ(field.Control("add " + kFamilies[0].card.dump()), "ok added");
  ASSERT_EQ(WaitCardEvent(field.port(), &e, kWaitMs), RESULT_OK);
  EXPECT_EQ(e.Kind, VORLEX_EVENT_ARRIVED);
  EXPECT_EQ(e.Sequence, 1u);
  field.Control(std::string("remove ") + kFamilies[0].remove);
  ASSERT_EQ(WaitCardEvent(field.port(), &e, kWaitMs), RESULT_OK);
  EXPECT_EQ(e.Kind, VORLEX_EVENT_LEFT);
  EXPECT_EQ(e.Sequence, 2u);
  // A waiter is woken by the stop.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopCardMonitor(field.port());
  });
  EXPECT_EQ(WaitCardEvent(field.port(), &e, kWaitMs), RESULT_NO_MONITOR);
  stopper.join();
}

// A full queue drops what comes later and says so once, in the place of the lost events, with the
// numbers going on without a gap.
TEST(CardMonitor, AFullQueueEndsWithOneOverflowEvent) {
  constexpr size_t kCap = vorlex::events::EventQueue::kCapacity;
  vorlex::events::EventQueue queue(1024);
  VorlexCardEvent e{};
  e.Kind = VORLEX_EVENT_ARRIVED;
  for (size_t i = 0; i < kCap + 6; ++i) queue.Push(e);
  VorlexCardEvent out{};
  for (size_t i = 1; i <= kCap; ++i) {
    ASSERT_EQ(queue.Take(&out, 0), vorlex::events::EventQueue::Taken::kEvent);
    ASSERT_EQ(out.Kind, VORLEX_EVENT_ARRIVED);
    ASSERT_EQ(out.Sequence, i);
  }
  queue.Push(e);
  ASSERT_EQ(queue.Take(&out, 0), vorlex::events::EventQueue::Taken::kEvent);
  EXPECT_EQ(out.Kind, VORLEX_EVENT_OVERFLOW);
  EXPECT_EQ(out.Dropped, 6u);
  EXPECT_EQ(out.Sequence, kCap + 1);
  ASSERT_EQ(queue.Take(&out, 0), vorlex::events::EventQueue::Taken::kEvent);
  EXPECT_EQ(out.Kind, VORLEX_EVENT_ARRIVED);
  EXPECT_EQ(out.Sequence, kCap + 2);
  EXPECT_EQ(queue.Take(&out, 0), vorlex::events::EventQueue::Taken::kTimeout);
}

// The same end to end: a field that changes faster than the program reads.
TEST(CardMonitor, AMonitorNobodyReadsOverflows) {
  json tags = json::array();
  for (int i = 0; i < 27; ++i) {
    char uid[32];
    std::snprintf(uid, sizeof uid, "%02X 00 00 00 00 01 04 E0", i);
    tags.push_back({{"kind", "iso15693"}, {"uid", uid}});
  }
  Field field(false, json::array());
  ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ISO15693, 0, 1, nullptr, nullptr), RESULT_OK);
  // 27 arrivals and 27 departures a cycle, each seen by a round of its own. A round may be a mode
  // change and an inventory: four requests after a change hold one whole round that began after it
  // and whose answer the monitor has taken, whatever the round in flight was.
  for (int cycle = 0; cycle < 20; ++cycle) {
    for (const json& t : tags) field.Control("add " + t.dump());
    ASSERT_TRUE(field.server().WaitForRequests(field.server().requests().size() + 4, kWaitMs));
    for (const json& t : tags) field.Control("remove " + t["uid"].get<std::string>());
    ASSERT_TRUE(field.server().WaitForRequests(field.server().requests().size() + 4, kWaitMs));
  }
  VorlexCardEvent e{};
  unsigned int expected = 1, dropped = 0;
  size_t taken = 0;
  while (WaitCardEvent(field.port(), &e, 0) == RESULT_OK) {
    ASSERT_EQ(e.Sequence, expected++);
    if (e.Kind == VORLEX_EVENT_OVERFLOW) dropped += e.Dropped;
    ++taken;
  }
  EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);
  EXPECT_EQ(taken, vorlex::events::EventQueue::kCapacity + 1);
  EXPECT_EQ(dropped, 20u * 54 - vorlex::events::EventQueue::kCapacity);
}

// The reader goes and comes back: READER_LOST with the result, the card LEFT, then READER_BACK
// on the same index, the card ARRIVED again, and commands work on the connection as before.
TEST(CardMonitor, TheReaderLostAndBack) {
  for (bool over_tcp : {true, false}) {
    SCOPED_TRACE(over_tcp ? "TCP" : "serial");
    Field field(over_tcp, json::array({kFamilies[0].card}));
    Collector got;
    ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ISO15693, 10, 1, Collector::Callback, &got),
              RESULT_OK);
    ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED)));
    ASSERT_EQ(field.Control("vanish"), "ok vanished");
    ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_READER_LOST)));
    ASSERT_EQ(field.Control("back"), "ok back");
    ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_ARRIVED, {}, 2)));
    unsigned char adr = field.adr(), word1[2], info, word2[2], scan;
    EXPECT_EQ(GetReaderInformation(&adr, word1, &info, word2, &scan, field.port()), RESULT_OK);
    EXPECT_EQ(StopCardMonitor(field.port()), RESULT_OK);

    const auto events = got.events();
    ExpectNoGap(events);
    ASSERT_EQ(events.size(), 5u);
    const int kinds[] = {VORLEX_EVENT_ARRIVED, VORLEX_EVENT_READER_LOST, VORLEX_EVENT_LEFT,
                         VORLEX_EVENT_READER_BACK, VORLEX_EVENT_ARRIVED};
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].Kind, kinds[i]) << "event " << i;
      EXPECT_EQ(events[i].Port, field.port());
    }
    EXPECT_EQ(events[1].Result, RESULT_COMM_ERROR);
    EXPECT_EQ(events[1].Family, 0);
    EXPECT_EQ(UidOf(events[2]), ParseHex(kFamilies[0].uid));
  }
}

// While the reader stays away the monitor tries again on its one thread, and a close ends it.
TEST(CardMonitor, AReaderThatStaysAwayIsTriedOnOneThread) {
  Field field(true, json::array());
  Collector got;
  std::thread([] {}).join();
  const size_t threads = vorlex::test::RunningThreads();
  ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ISO15693, 10, 1, Collector::Callback, &got),
            RESULT_OK);
  field.Control("vanish");
  ASSERT_TRUE(got.WaitFor(Has(VORLEX_EVENT_READER_LOST)));
  // The first attempts after 1 s and 2 s more fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_LE(vorlex::test::RunningThreads(), threads + 1);
  EXPECT_EQ(field.Close(), RESULT_OK);
  EXPECT_EQ(StopCardMonitor(field.port()), RESULT_NO_MONITOR);
  EXPECT_EQ(got.events().size(), 1u);
}

struct Blocking {
  std::atomic<bool> entered{false}, release{false}, returned{false};
  std::atomic<int> calls{0};
  int close_port = 0;  // nonzero: the callback closes this connection itself
  bool over_tcp = false;
};

void VORLEX_CALL BlockInCallback(const VorlexCardEvent*, void* context) {
  auto* b = static_cast<Blocking*>(context);
  ++b->calls;
  if (b->close_port != 0) {
    if (b->over_tcp)
      CloseNetPort(b->close_port);
    else
      CloseSpecComPort(b->close_port);
  }
  b->entered = true;
  while (!b->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  b->returned = true;
}

// A close from another thread waits for the callback in progress; a close from the callback
// returns at once. Either way the monitor is gone after it and calls nothing more.
TEST(CardMonitor, ClosingTheConnectionWhileACallbackRuns) {
  for (bool from_callback : {false, true}) {
    SCOPED_TRACE(from_callback ? "closed from the callback" : "closed from another thread");
    Field field(false, json::array({kFamilies[0].card, kFamilies[1].card}));
    Blocking b;
    b.close_port = from_callback ? field.port() : 0;
    b.over_tcp = field.over_tcp();
    ASSERT_EQ(StartCardMonitor(field.port(), VORLEX_WATCH_ALL, 0, 1, BlockInCallback, &b), RESULT_OK);
    ASSERT_TRUE(vorlex::test::WaitUntil([&] { return b.entered.load(); }, kWaitMs));
    std::atomic<bool> closed{from_callback};
    std::thread closer;
    if (!from_callback)
      closer = std::thread([&] {
        EXPECT_EQ(field.Close(), RESULT_OK);
        EXPECT_TRUE(b.returned.load()) << "the close came back before the callback";
        closed = true;
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(from_callback ? false : closed.load());
    b.release = true;
    if (closer.joinable()) closer.join();
    EXPECT_TRUE(
        vorlex::test::WaitUntil([&] { return StopCardMonitor(field.port()) == RESULT_NO_MONITOR; }, kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.calls.load(), 1) << "the second card's event is not delivered after the close";
    unsigned char adr = field.adr(), word1[2], info, word2[2], scan;
    EXPECT_NE(GetReaderInformation(&adr, word1, &info, word2, &scan, field.port()), RESULT_OK) << "closed";
  }
}

using OpenNetPortFn = int(VORLEX_CALL*)(int, const char*, unsigned char*, int*);
using CloseNetPortFn = int(VORLEX_CALL*)(int);
using StartFn = int(VORLEX_CALL*)(int, int, int, int, VorlexEventCallback, void*);

// Unloading the library while a callback runs: the unload waits for it and stops the monitor,
// or, where it must not wait (Windows), the monitor's thread holds the library until it stops.
TEST(CardMonitor, UnloadingTheLibraryWhileACallbackRuns) {
  vorlex::test::TcpReader reader(0, Deck(json::array({kFamilies[0].card})));
  using vorlex::test::SharedLibrary;
  SharedLibrary lib(VORLEX_SHARED_LIBRARY);
  ASSERT_TRUE(lib.loaded()) << lib.error();
  const auto open = reinterpret_cast<OpenNetPortFn>(lib.Symbol("OpenNetPort"));
  const auto start = reinterpret_cast<StartFn>(lib.Symbol("StartCardMonitor"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(start, nullptr);
  unsigned char adr = 0xFF;
  int handle = -1;
  ASSERT_EQ(open(reader.port(), "127.0.0.1", &adr, &handle), RESULT_OK);
  Blocking b;
  ASSERT_EQ(start(reader.port(), VORLEX_WATCH_ISO15693, 0, 1, BlockInCallback, &b), RESULT_OK);
  ASSERT_TRUE(vorlex::test::WaitUntil([&] { return b.entered.load(); }, kWaitMs));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    b.release = true;
  });
  ASSERT_TRUE(lib.Unload());
  if (vorlex::test::UnloadStopsLibraryThreads()) {
    EXPECT_TRUE(b.returned.load()) << "the unload waited for the callback";
    EXPECT_FALSE(SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY));
  } else {
    // Held by the monitor's thread: close the connection through the library loaded again, which
    // stops the monitor; its thread's end unloads the library.
    EXPECT_TRUE(SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY));
    SharedLibrary again(VORLEX_SHARED_LIBRARY);
    ASSERT_TRUE(again.loaded()) << again.error();
    const auto close = reinterpret_cast<CloseNetPortFn>(again.Symbol("CloseNetPort"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close(reader.port()), RESULT_OK);
    EXPECT_TRUE(b.returned.load());
    ASSERT_TRUE(again.Unload());
    EXPECT_TRUE(
        vorlex::test::WaitUntil([] { return !SharedLibrary::StillLoaded(VORLEX_SHARED_LIBRARY); }, kWaitMs));
  }
  releaser.join();
  EXPECT_EQ(b.calls.load(), 1);
}

// Eight connections monitored at once: each hears of its own card only.
TEST(CardMonitor, EightConnectionsAtOnce) {
  constexpr int kReaders = 8;
  std::vector<std::unique_ptr<Field>> fields;
  std::vector<std::unique_ptr<Collector>> got;
  for (int i = 0; i < kReaders; ++i) {
    fields.push_back(std::make_unique<Field>(i % 2 == 1, json::array(), 1 + i));
    got.push_back(std::make_unique<Collector>());
    ASSERT_EQ(StartCardMonitor(fields[i]->port(), VORLEX_WATCH_ISO15693 | VORLEX_WATCH_ISO14443A, 0, 1,
                               Collector::Callback, got[i].get()),
              RESULT_OK);
  }
  auto uid = [](int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X 00 00 00 00 01 04 E0", 0x10 + i);
    return std::string(text);
  };
  for (int i = 0; i < kReaders; ++i)
    ASSERT_EQ(fields[i]->Control("add " + json{{"kind", "iso15693"}, {"uid", uid(i)}}.dump()), "ok added");
  for (int i = 0; i < kReaders; ++i)
    ASSERT_TRUE(got[i]->WaitFor(Has(VORLEX_EVENT_ARRIVED, ParseHex(uid(i)))));
  for (int i = 0; i < kReaders; ++i) fields[i]->Control("remove " + uid(i));
  for (int i = 0; i < kReaders; ++i) ASSERT_TRUE(got[i]->WaitFor(Has(VORLEX_EVENT_LEFT, ParseHex(uid(i)))));
  for (int i = 0; i < kReaders; ++i) {
    EXPECT_EQ(StopCardMonitor(fields[i]->port()), RESULT_OK);
    const auto events = got[i]->events();
    ASSERT_EQ(events.size(), 2u);
    for (const VorlexCardEvent& e : events) EXPECT_EQ(e.Port, fields[i]->port());
  }
}

// Bad input starts nothing and says why.
TEST(CardMonitor, BadInputStartsNothing) {
  Field field(false, json::array());
  const int port = field.port();
  struct Case {
    int port, families, interval, misses, result;
  };
  const Case cases[] = {
      {port, 0, 0, 1, RESULT_BAD_PARAM},
      {port, 0x40, 0, 1, RESULT_BAD_PARAM},
      {port, -1, 0, 1, RESULT_BAD_PARAM},
      {port, VORLEX_WATCH_ALL, -1, 1, RESULT_BAD_PARAM},
      {port, VORLEX_WATCH_ALL, 0, 0, RESULT_BAD_PARAM},
      {port + 1, VORLEX_WATCH_ALL, 0, 1, RESULT_NO_PORT},  // an index with no connection
      {0, VORLEX_WATCH_ALL, 0, 1, RESULT_NO_PORT},
      {70000, VORLEX_WATCH_ALL, 0, 1, RESULT_NO_PORT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartCardMonitor(c.port, c.families, c.interval, c.misses, nullptr, nullptr), c.result)
        << c.port << " " << c.families << " " << c.interval << " " << c.misses;
    EXPECT_EQ(StopCardMonitor(c.port), RESULT_NO_MONITOR);
  }
  Collector got;
  VorlexCardEvent e{};
  ASSERT_EQ(StartCardMonitor(port, VORLEX_WATCH_ISO15693, 0, 1, Collector::Callback, &got), RESULT_OK);
  EXPECT_EQ(StartCardMonitor(port, VORLEX_WATCH_ISO15693, 0, 1, nullptr, nullptr), RESULT_MONITOR_RUNNING);
  EXPECT_EQ(WaitCardEvent(port, &e, 0), RESULT_NO_MONITOR) << "it delivers to its callback";
  EXPECT_EQ(WaitCardEvent(port, nullptr, 0), RESULT_BAD_PARAM);
  EXPECT_EQ(WaitCardEvent(port, &e, -1), RESULT_BAD_PARAM);
  EXPECT_EQ(StopCardMonitor(port), RESULT_OK);
  EXPECT_EQ(StopCardMonitor(port), RESULT_NO_MONITOR);
  EXPECT_EQ(WaitCardEvent(port, &e, 0), RESULT_NO_MONITOR);
  for (int code : {RESULT_MONITOR_RUNNING, RESULT_NO_MONITOR, RESULT_NO_EVENT})
    EXPECT_EQ(std::string(GetResultText(code)).find("unknown"), std::string::npos);
}

}  // namespace
