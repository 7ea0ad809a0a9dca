// Sixteen readers at once -- eight on serial lines, eight over TCP -- each driven by its own thread
// through every family: reader control, ISO15693, ISO14443A with Mifare, an ISO14443-4 processor
// card, DESFire authentication and enciphered commands, ISO14443B and SRI. Each reader has cards,
// keys, a PIN and a card identifier of its own, so an answer, a session key or a block number that
// strayed to another connection shows as a wrong result. Checked: every answer against what its
// own emulator holds, every emulator's record (its own thread's requests only, in order), the
// cards' memories afterwards, a reader frozen mid-run that the others do not wait for, and no
// descriptor or thread left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "core/mode.h"
#include "desfire/desfire_card.h"
#include "iso14443_4/processor_card.h"
#include "iso14443a/family.h"
#include "iso14443a/mifare_classic.h"
#include "iso14443b/family.h"
#include "iso15693/iso15693_family.h"
#include "support/sim_fixture.h"
#include "support/start_line.h"
#include "support/tcp_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

namespace sim = vorlex::sim;
using sim::Bytes;
using vorlex::test::Hex;

constexpr int kReaders = 16, kSerialReaders = 8;
// Rounds through every family before, during and after the freeze.
constexpr int kRoundsBefore = 16, kRoundsDuring = 8, kRoundsAfter = 16;
// The first TCP reader holds back its answers for a while, each by less than a command waits for
// the first byte, so that its commands still succeed, only late.
constexpr int kFrozen = kSerialReaders;
constexpr int kFrozenAnswers = 10, kFreezeDelayMs = 250;
constexpr size_t kFailuresKept = 10;

uint8_t Byte(int v) { return static_cast<uint8_t>(v & 0xFF); }

// What sets reader i apart from the others.
struct Identity {
  int i;

  uint8_t address() const { return Byte(0x10 + i); }
  uint8_t cid() const { return Byte(1 + i % 14); }  // 0 is no CID, 15 is reserved
  Bytes tag_uid() const { return {Byte(i), 0x5A, 0x11, 0x22, 0x33, 0x01, 0x04, 0xE0}; }
  Bytes mifare_uid() const { return {0x1A, Byte(i), 0x5C, 0x7E}; }
  sim::iso14443a::Key mifare_key() const { return {0xA0, Byte(i), 0xA2, 0xA3, Byte(0x40 + i), 0xA5}; }
  Bytes processor_uid() const { return {0x3B, Byte(i), 0x12, 0xA7}; }
  Bytes pin() const { return {'4', '2', Byte('A' + i)}; }
  Bytes desfire_uid() const { return {0x04, Byte(i), 0x21, 0x8A, 0x3C, 0x29, 0x80}; }
  // Two-key Triple DES, halves unequal; a new one every time the thread changes it.
  sim::desfire::Key desfire_key(int generation) const {
    sim::desfire::Key k{};
    for (int b = 0; b < 16; ++b) k[b] = Byte(0x5A + 37 * i + 101 * generation + 59 * b);
    return k;
  }
  Bytes pupi() const { return {0xB1, Byte(i), 0x0E, 0x21}; }
  Bytes sri_uid() const { return {0x5C, Byte(i), 0x91, 0x0E, 0x47, 0x1B, 0x02, 0xD0}; }
};

// Data no other reader and no other round writes.
Bytes Pattern(const Identity& id, int round, int salt, size_t n) {
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = Byte(id.i * 16 + round * 7 + salt * 3 + static_cast<int>(k));
  return b;
}

// A reader and the cards in its field, kept to look at their memories afterwards.
struct Field {
  std::shared_ptr<sim::Reader> reader;
  std::shared_ptr<sim::iso14443a::MifareClassic> mifare;
  std::shared_ptr<sim::iso14443_4::ProcessorCard> processor;
  std::shared_ptr<sim::desfire::DesfireCard> desfire;
};

Field BuildField(const Identity& id) {
  Field f;
  f.reader = sim::BuildReader({{"reader", {{"address", id.address()}}},
                               {"cards",
                                {{{"kind", "iso15693"}, {"uid", Hex(id.tag_uid())}},
                                 {{"kind", "iso14443b"}, {"pupi", Hex(id.pupi())}},
                                 {{"kind", "sri512"}, {"uid", Hex(id.sri_uid())}}}}});
  f.mifare = std::make_shared<sim::iso14443a::MifareClassic>(sim::iso14443a::MifareClassic::Size::k1K,
                                                             id.mifare_uid());
  // Sector 1 opens with this reader's key A only.
  sim::iso14443a::Block& trailer = f.mifare->block(7);
  const auto key = id.mifare_key();
  std::copy(key.begin(), key.end(), trailer.begin());
  f.processor = std::make_shared<sim::iso14443_4::ProcessorCard>(id.processor_uid(), id.pin());
  f.desfire = std::make_shared<sim::desfire::DesfireCard>(id.desfire_uid(), id.desfire_key(0));
  sim::Iso14443A(*f.reader).AddCard(f.mifare);
  sim::Iso14443A(*f.reader).AddCard(f.processor);
  sim::Iso14443A(*f.reader).AddCard(f.desfire);
  return f;
}

// The emulator of one reader, on a pseudo-terminal or a loopback port.
class Link {
 public:
  Link(const Identity& id, bool serial) : field_(BuildField(id)) {
    if (serial)
      serial_ = std::make_unique<vorlex::test::SerialReader>(1 + id.i, field_.reader);
    else
      tcp_ = std::make_unique<vorlex::test::TcpReader>(0, field_.reader);
  }
  // Where the emulator has no serial lines (Windows) a "serial" reader is served over TCP too.
  bool over_tcp() const { return tcp_ != nullptr || serial_->over_tcp(); }
  int port() const { return serial_ ? serial_->port() : tcp_->port(); }
  sim::Server& server() { return serial_ ? serial_->server() : tcp_->server(); }
  Field& field() { return field_; }
  int Open() {
    unsigned char adr = 0;
    int handle = -1;
    const int r =
        over_tcp() ? OpenNetPort(port(), "127.0.0.1", &adr, &handle) : OpenComPort(port(), &adr, &handle);
    return r == RESULT_OK && handle == port() ? adr : -1;
  }
  int Close() { return over_tcp() ? CloseNetPort(port()) : CloseSpecComPort(port()); }

 private:
  Field field_;
  std::unique_ptr<vorlex::test::SerialReader> serial_;
  std::unique_ptr<vorlex::test::TcpReader> tcp_;
};

// One request frame as the thread expects its reader to record it: address, command and state
// bytes, and the data where the thread knows them whole.
struct Sent {
  uint8_t command, state;
  std::optional<Bytes> data = std::nullopt;
  uint8_t address = 0;  // 0: the reader's own
};

// 0 before the freeze, 1 while the frozen reader holds back its answers, 2 after.
std::atomic<int> g_phase{0};

void WaitForPhase(int phase) {
  while (g_phase.load() < phase) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One thread's work on its reader: the rounds, the answers checked as they come, the frames it
// sent, and what its cards must hold afterwards.
class Driver {
 public:
  Driver(Identity id, Link& link) : id_(id), link_(link), port_(link.port()) {}

  void Open() {
    Note({0x00, 0x00, std::nullopt, 0xFF});  // the probe goes to the broadcast address
    const int adr = link_.Open();
    Check(adr == id_.address(), "open: the reader at its own address");
    adr_ = id_.address();
  }

  void Round(int round) {
    round_ = round;
    const size_t before = commands_;
    ReaderControl();
    Vicinity();
    Mifare();
    ProcessorCard();
    Desfire();
    TypeB();
    per_round_ = commands_ - before;
  }

  // Holds back the reader's next answers, and runs a command for each.
  void Freeze() {
    for (int k = 0; k < kFrozenAnswers; ++k)
      link_.server().InjectFault({.kind = sim::Fault::Kind::Delay, .delay_ms = kFreezeDelayMs});
    g_phase = 1;
    for (int k = 0; k < kFrozenAnswers; ++k) Information();
    g_phase = 2;
  }

  // Every frame the emulator recorded is the next one this thread sent.
  void CheckRecord() {
    const std::vector<Bytes> got = link_.server().TakeRequests();
    if (got.size() != sent_.size())
      Fail("the reader recorded " + std::to_string(got.size()) + " requests, the thread sent " +
           std::to_string(sent_.size()));
    for (size_t k = 0; k < got.size() && k < sent_.size(); ++k) {
      const Bytes& f = got[k];
      const Sent& s = sent_[k];
      const uint8_t adr = s.address != 0 ? s.address : id_.address();
      bool same =
          f.size() >= 6 && f[0] + 1u == f.size() && f[1] == adr && f[2] == s.command && f[3] == s.state;
      if (same && s.data) same = Bytes(f.begin() + 4, f.end() - 2) == *s.data;
      if (!same) {
        Fail("request " + std::to_string(k) + " was " + Hex(f));
        return;
      }
    }
  }

  // The cards hold what the thread wrote last, and their sessions were never crossed.
  void CheckCards() {
    Field& f = link_.field();
    std::lock_guard<std::mutex> hold(f.reader->mutex());
    for (const auto& [block, data] : mifare_)
      Check(Bytes(f.mifare->block(block).begin(), f.mifare->block(block).end()) == data, "Mifare memory");
    auto* vicinity = f.reader->family_as<sim::Iso15693Family>(sim::Mode::Iso15693);
    const Bytes& memory = vicinity->tags().at(0).memory;
    for (const auto& [block, data] : vicinity_)
      Check(Bytes(memory.begin() + 4 * block, memory.begin() + 4 * block + 4) == data, "ISO15693 memory");
    auto& sri = sim::Iso14443B(*f.reader).sri_cards().at(0);
    for (const auto& [block, data] : sri_)
      Check(Bytes(sri.block(block).begin(), sri.block(block).end()) == data, "SRI memory");
    const Bytes& ef = f.processor->file(0x0001)->data;
    Check(Bytes(ef.begin(), ef.begin() + 8) == ef_, "processor card file");
    Check(f.processor->repeated_block_numbers() == 0, "processor card: block numbers in turn");
    Check(f.desfire->repeated_block_numbers() == 0, "DESFire card: block numbers in turn");
    Check(f.desfire->picc().keys.at(0).bytes ==
              vorlex::sim::desfire::CardKey(id_.desfire_key(generation_)).bytes,
          "DESFire master key");
    Check(f.desfire->picc().key_settings == settings_, "DESFire key settings");
  }

  const std::vector<std::string>& failures() const { return failures_; }
  size_t commands() const { return commands_; }
  size_t per_round() const { return per_round_; }
  size_t during_freeze() const { return during_freeze_; }

 private:
  void ReaderControl() {
    unsigned char scan = Byte(10 + (round_ * 7 + id_.i) % 90);
    Expect(WriteInventoryScanTime(&adr_, &scan, port_), {0x00, 0x04, Bytes{scan}}, "WriteInventoryScanTime");
    scan_ = scan;
    Information();
    Expect(SetLED(&adr_, round_, id_.i, 0x5A, port_), {0x00, 0x07, Bytes{Byte(round_), Byte(id_.i), 0x5A}},
           "SetLED");
  }

  void Information() {
    unsigned char a = adr_, w1[2], b, w2[2], scan = 0;
    if (Expect(GetReaderInformation(&a, w1, &b, w2, &scan, port_), {0x00, 0x00}, "GetReaderInformation"))
      Check(a == id_.address() && scan == scan_, "reader information: own address and scan time");
  }

  void Vicinity() {
    Expect(ChangeTo15693(&adr_, port_), {0x00, 0x06}, "ChangeTo15693");
    unsigned char state = 0, records[243], n = 0;
    if (Expect(Inventory(&adr_, &state, nullptr, records, &n, port_), {0x01, 0x00}, "Inventory"))
      Check(n == 1 && Bytes(records + 1, records + 9) == id_.tag_uid(), "inventory: its own tag");
    Bytes uid = id_.tag_uid(), data = Pattern(id_, round_, 1, 4);
    const int block = round_ % 28;
    Expect(WriteSingleBlock(&adr_, &state, uid.data(), block, data.data(), &error_, port_),
           {0x21, 0x00, Cat(uid, {Byte(block)}, data)}, "WriteSingleBlock");
    unsigned char security = 0xFF, got[4] = {};
    if (Expect(ReadSingleBlock(&adr_, &state, uid.data(), block, &security, got, &error_, port_),
               {0x20, 0x00, Cat(uid, {Byte(block)})}, "ReadSingleBlock"))
      Check(security == 0 && Bytes(got, got + 4) == data, "ISO15693 block read back");
    vicinity_[block] = data;
  }

  void Mifare() {
    Expect(ChangeTo14443A(&adr_, port_), {0x00, 0x05}, "ChangeTo14443A");
    // The lowest UID in the field answers the anticollision: the Mifare card.
    Bytes uid;
    Note({0x41, 0x10, Bytes{0x26}});
    Note({0x42, 0x10, Bytes{0x00}});
    Note({0x43, 0x10, id_.mifare_uid()});
    Check(vorlex::test::ActivateTypeA(&adr_, port_, 0x26, &error_, &uid) == 0x08 && uid == id_.mifare_uid(),
          "Mifare activation: its own card");
    auto key = id_.mifare_key();
    const int block = 4 + round_ % 3;
    Expect(ISO14443AAuthKey(&adr_, 0x60, block, key.data(), &error_, port_),
           {0x73, 0x10, Cat({0x60, Byte(block)}, Bytes(key.begin(), key.end()))}, "ISO14443AAuthKey");
    Bytes data = Pattern(id_, round_, 2, 16);
    Expect(ISO14443AWrite(&adr_, block, data.data(), &error_, port_), {0x47, 0x10, Cat({Byte(block)}, data)},
           "ISO14443AWrite");
    unsigned char got[16] = {};
    if (Expect(ISO14443ARead(&adr_, block, got, &error_, port_), {0x46, 0x10, Bytes{Byte(block)}},
               "ISO14443ARead"))
      Check(Bytes(got, got + 16) == data, "Mifare block read back");
    mifare_[block] = data;
    Expect(ISO14443AHalt(&adr_, &error_, port_), {0x45, 0x10}, "ISO14443AHalt");
  }

  // Wakes the cards that are not halted and selects the one with this UID, level by level.
  void SelectTypeA(const Bytes& uid, const char* what) {
    unsigned char atqa[2], sak = 0;
    Expect(ISO14443ARequest(&adr_, 0x26, atqa, &error_, port_), {0x41, 0x10, Bytes{0x26}},
           "ISO14443ARequest");
    Bytes level1 = uid.size() == 4 ? uid : Bytes{0x88, uid[0], uid[1], uid[2]};
    if (Expect(ISO14443ASelectLevel1(&adr_, level1.data(), &sak, &error_, port_), {0x43, 0x10, level1},
               "ISO14443ASelectLevel1"))
      Check(sak == (uid.size() == 4 ? 0x20 : 0x04), what);
    if (uid.size() == 4) return;
    Bytes level2(uid.begin() + 3, uid.end());
    if (Expect(ISO14443ASelectLevel2(&adr_, level2.data(), &sak, &error_, port_), {0x4E, 0x10, level2},
               "ISO14443ASelectLevel2"))
      Check(sak == 0x20, what);
  }

  // One block to the card through the transparent channel; the card's answer in response_.
  using Sender = int(VORLEX_CALL*)(unsigned char*, unsigned char*, int, unsigned char*, unsigned char*,
                                   unsigned char*, int);
  bool Apdu(Sender send, Bytes data, const char* what) {
    length_ = 0;
    return Expect(
        send(&adr_, data.data(), static_cast<int>(data.size()), response_, &length_, &error_, port_),
        {0x89, 0x10}, what);
  }
  Bytes Answer() const { return Bytes(response_, response_ + length_); }
  // [control byte, CID, ..., SW1 SW2] of an I-block answer.
  bool Answered(const char* status) const {
    return length_ >= 4 && response_[1] == id_.cid() &&
           Hex(Bytes(response_ + length_ - 2, response_ + length_)) == status;
  }

  void ProcessorCard() {
    SelectTypeA(id_.processor_uid(), "processor card selected");
    if (Apdu(SetRATS28, {0xE0, Byte(0x80 | id_.cid())}, "SetRATS28"))
      Check(Hex(Answer()) == "0A 78 77 81 02 56 58 34 50 43", "processor card ATS");
    if (Apdu(SetPPS28, {Byte(0xD0 | id_.cid()), 0x11, 0x00}, "SetPPS28"))
      Check(Answer() == Bytes{Byte(0xD0 | id_.cid())}, "processor card PPS");
    if (Apdu(Select28, {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x00, 0x01}, "Select28"))
      Check(Answered("90 00"), "SELECT EF");
    if (Apdu(Verifypin28, Cat({0x00, 0x20, 0x00, 0x01, Byte(id_.pin().size())}, id_.pin()), "Verifypin28"))
      Check(Answered("90 00"), "VERIFY with its own PIN");
    const Bytes data = Pattern(id_, round_, 3, 8);
    if (Apdu(UpdateBinary28, Cat({0x00, 0xD6, 0x00, 0x00, 0x08}, data), "UpdateBinary28"))
      Check(Answered("90 00"), "UPDATE BINARY");
    if (Apdu(ReadBinaryFile28, {0x00, 0xB0, 0x00, 0x00, 0x08}, "ReadBinaryFile28"))
      Check(Answered("90 00") && Bytes(response_ + 2, response_ + 10) == data,
            "READ BINARY: what was written");
    ef_ = data;
  }

  void Desfire() {
    SelectTypeA(id_.desfire_uid(), "DESFire card selected");
    const int cid = id_.cid();
    Note({0x89, 0x10});
    if (Check(Desfire_Rats(&adr_, cid, response_, &error_, port_) == RESULT_OK, "Desfire_Rats"))
      Check(Hex(Bytes(response_, response_ + 6)) == "06 75 77 81 02 80", "DESFire ATS");
    Note({0x89, 0x10});
    Check(Desfire_Pps(&adr_, cid, 0, response_, &error_, port_) == RESULT_OK, "Desfire_Pps");
    // The challenge and the host's answer to it.
    Note({0x89, 0x10});
    Note({0x89, 0x10});
    sim::desfire::Key key = id_.desfire_key(generation_);
    error_ = 0x77;
    Check(Desfire_Authenticate(&adr_, cid, 0, key.data(), &error_, port_) == RESULT_OK && error_ == 0,
          "Desfire_Authenticate with its own key");
    // Settings with the master key and the settings themselves changeable, the other two bits varied.
    const uint8_t settings = Byte(0x09 | ((round_ + id_.i) % 4) << 1);
    Note({0x89, 0x10});
    if (Check(Desfire_ChangeKeySettings(&adr_, cid, settings, &error_, port_) == RESULT_OK,
              "Desfire_ChangeKeySettings (enciphered under the session key)"))
      settings_ = settings;
    unsigned char got = 0, count = 0;
    Note({0x89, 0x10});
    Check(Desfire_GetKeySettings(&adr_, cid, &got, &count, &error_, port_) == RESULT_OK && got == settings_ &&
              count == 1,
          "Desfire_GetKeySettings: what was set");
    sim::desfire::Key next = id_.desfire_key(generation_ + 1);
    Note({0x89, 0x10});
    if (Check(Desfire_ChangeKey(&adr_, cid, 0, key.data(), next.data(), &error_, port_) == RESULT_OK,
              "Desfire_ChangeKey (enciphered under the session key)"))
      ++generation_;
  }

  void TypeB() {
    Expect(ChangeTo14443B(&adr_, port_), {0x00, 0x09}, "ChangeTo14443B");
    unsigned char pupi[4], app[4], prot[3];
    if (Expect(ISO14443BRequest(&adr_, 0, 0, pupi, app, prot, &error_, port_), {0x81, 0x1B, Bytes{0x00}},
               "ISO14443BRequest"))
      Check(Bytes(pupi, pupi + 4) == id_.pupi(), "ISO14443B: its own card");
    unsigned char chip = 0;
    Expect(SRI512_4K_Initiate(&adr_, &chip, &error_, port_), {0x01, 0x11}, "SRI512_4K_Initiate");
    const unsigned char id = chip;
    Expect(SRI512_4K_Select(&adr_, &chip, &error_, port_), {0x02, 0x11, Bytes{id}}, "SRI512_4K_Select");
    const int block = 7 + round_ % 9;
    Bytes data = Pattern(id_, round_, 4, 4);
    Expect(SRI512_4K_WriteBlock(&adr_, block, data.data(), port_), {0x05, 0x11, Cat({Byte(block)}, data)},
           "SRI512_4K_WriteBlock");
    unsigned char got[4] = {}, uid[8] = {};
    if (Expect(SRI512_4K_ReadBlock(&adr_, block, got, &error_, port_), {0x04, 0x11, Bytes{Byte(block)}},
               "SRI512_4K_ReadBlock"))
      Check(Bytes(got, got + 4) == data, "SRI block read back");
    sri_[block] = data;
    if (Expect(SRI512_4K_GetUID(&adr_, uid, &error_, port_), {0x08, 0x11}, "SRI512_4K_GetUID"))
      Check(Bytes(uid, uid + 8) == id_.sri_uid(), "SRI: its own card");
  }

  static Bytes Cat(std::initializer_list<uint8_t> head, const Bytes& a, const Bytes& b = {}) {
    Bytes out(head);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  static Bytes Cat(const Bytes& a, std::initializer_list<uint8_t> mid, const Bytes& b = {}) {
    Bytes out(a);
    out.insert(out.end(), mid.begin(), mid.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  // A frame the next command sends; counts the command (and, while the frozen reader holds back
  // its answers, what this one got done meanwhile).
  void Note(Sent s) {
    sent_.push_back(std::move(s));
    ++commands_;
    if (g_phase.load(std::memory_order_relaxed) == 1) ++during_freeze_;
  }
  bool Expect(int result, Sent s, const char* what) {
    Note(std::move(s));
    return Check(result == RESULT_OK, std::string(what) + " gave " + std::to_string(result));
  }
  bool Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
    return ok;
  }
  void Fail(const std::string& what) {
    if (failures_.size() < kFailuresKept)
      failures_.push_back("round " + std::to_string(round_) + ": " + what);
  }

  const Identity id_;
  Link& link_;
  const int port_;
  unsigned char adr_ = 0, error_ = 0, scan_ = 10;
  unsigned char response_[256] = {}, length_ = 0;
  int round_ = -1, generation_ = 0;
  uint8_t settings_ = 0x0F;
  std::vector<Sent> sent_;
  std::vector<std::string> failures_;
  size_t commands_ = 0, per_round_ = 0, during_freeze_ = 0;
  // What the cards must hold afterwards: block -> data.
  std::map<int, Bytes> mifare_, vicinity_, sri_;
  Bytes ef_;
};

TEST(ConcurrentReaders, EveryFamilyOnSixteenReadersWhileOneIsFrozen) {
  // A sanitizer may start a helper thread of its own with the first thread: let it come first.
  std::thread([] {}).join();
  const size_t fds_before = vorlex::test::OpenDescriptors(), threads_before = vorlex::test::RunningThreads();
  {
    std::vector<std::unique_ptr<Link>> links;
    std::vector<std::unique_ptr<Driver>> drivers;
    for (int i = 0; i < kReaders; ++i) {
      links.push_back(std::make_unique<Link>(Identity{i}, i < kSerialReaders));
      drivers.push_back(std::make_unique<Driver>(Identity{i}, *links.back()));
    }
    vorlex::test::StartLine start(kReaders), midway(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i) {
      threads.emplace_back([&, i] {
        Driver& d = *drivers[i];
        start.arrive_and_wait();
        d.Open();
        int round = 0;
        for (; round < kRoundsBefore; ++round) d.Round(round);
        midway.arrive_and_wait();
        if (i == kFrozen) {
          d.Freeze();
        } else {
          // Some rounds while the frozen reader's answers are held back; then the freeze ends.
          WaitForPhase(1);
          for (int k = 0; k < kRoundsDuring; ++k) d.Round(round++);
          WaitForPhase(2);
        }
        for (int k = 0; k < kRoundsAfter; ++k) d.Round(round++);
      });
    }
    for (auto& t : threads) t.join();

    size_t commands = 0;
    for (int i = 0; i < kReaders; ++i) {
      Driver& d = *drivers[i];
      d.CheckRecord();
      d.CheckCards();
      for (const std::string& f : d.failures()) ADD_FAILURE() << "reader " << i << ", " << f;
      commands += d.commands();
      // A reader that waited for each late answer of another would get about one command done per
      // late answer; one that keeps its pace gets through whole rounds meanwhile.
      if (i != kFrozen) {
        EXPECT_GE(d.during_freeze(), d.per_round())
            << "reader " << i << " completed only " << d.during_freeze() << " commands while reader "
            << kFrozen << " held back " << kFrozenAnswers << " answers";
      }
    }
    RecordProperty("commands", static_cast<int>(commands));

    // Closed from several threads at once too.
    std::vector<std::thread> closers;
    for (auto& l : links) closers.emplace_back([&l] { EXPECT_EQ(l->Close(), RESULT_OK); });
    for (auto& t : closers) t.join();
  }
  // The keepalive thread ends within about two passes once no connection is open.
  EXPECT_TRUE(vorlex::test::WaitUntil([&] { return vorlex::test::RunningThreads() == threads_before; }, 5000))
      << vorlex::test::RunningThreads() << " threads, " << threads_before << " before";
  EXPECT_EQ(vorlex::test::OpenDescriptors(), fds_before);
}

// Commands on an index that another thread opens and closes meanwhile: those that begin while the
// index has no connection fail, those that begin while it has one run in turn with its owner's,
// and none ever crosses an exchange of the owner's. SetLED's answer carries no data, so one taken
// for the owner's reader information shows as RESULT_BAD_RESPONSE there.
TEST(ConcurrentReaders, CommandsRacingTheOpenAndCloseOfTheirIndexNeverCrossItsExchanges) {
  constexpr int kCycles = 200;
  vorlex::test::TcpReader reader;
  std::atomic<bool> stop{false};
  std::thread intruder([&] {
    while (!stop.load()) {
      unsigned char adr = 0;
      const int r = SetLED(&adr, 1, 2, 3, reader.port());
      if (r != RESULT_OK && r != RESULT_COMM_ERROR) ADD_FAILURE() << "SetLED gave " << r;
    }
  });
  int failures = 0;
  for (int k = 0; k < kCycles; ++k) {
    unsigned char adr = 0xFF;
    int handle = -1;
    if (OpenNetPort(reader.port(), "127.0.0.1", &adr, &handle) != RESULT_OK) {
      ++failures;
      continue;
    }
    for (int n = 0; n < 5; ++n) {
      unsigned char scan = Byte(10 + (k * 5 + n) % 200), a = adr, w1[2], b, w2[2], got = 0;
      if (WriteInventoryScanTime(&adr, &scan, reader.port()) != RESULT_OK ||
          GetReaderInformation(&a, w1, &b, w2, &got, reader.port()) != RESULT_OK || got != scan)
        ++failures;
    }
    EXPECT_EQ(CloseNetPort(reader.port()), RESULT_OK);
  }
  stop = true;
  intruder.join();
  EXPECT_EQ(failures, 0) << "opens or exchanges of the owner that another thread's command spoiled";
}

}  // namespace
