// ISO15693: the inventory (request bytes, repeats, order, the scan-time limit), the addressed tag
// commands (addressing and block-size rules, unpacking, ErrorCode), the transparent command, and
// the whole round trip against the emulated tags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iso15693/iso15693_family.h"
#include "link/state.h"
#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::sim::Iso15693Family;
using vorlex::sim::Iso15693Tag;
using vorlex::sim::Mode;
using vorlex::test::Cat;
using vorlex::test::Frame;
using vorlex::test::Hex;
using vorlex::test::RequestFrame;

// Put into outputs before a call. Finding it afterwards means the library did not write there,
// which is how these tests check for missing and for stray writes.
constexpr unsigned char kSentinel = 0xEE;
// Eight different bytes in rising order, so a UID sent reversed or shifted shows up in the frame.
const Bytes kUid = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

Bytes Filled(size_t n) { return Bytes(n, kSentinel); }

class Iso15693 : public vorlex::test::ReaderInMode {
 protected:
  static constexpr int kCom = 3;

  Iso15693() : ReaderInMode(kCom, ChangeTo15693) {}

  // The frames the last call sent, as hex, however many there were.
  std::string Sent() {
    // Gives an empty string when nothing was sent, which the refusal tests compare against, and
    // joins several frames with " | " so an unexpected extra one fails the comparison.
    std::string s;
    for (const Bytes& f : r.TakeRequests()) s += (s.empty() ? "" : " | ") + Hex(f);
    return s;
  }

  template <class F>
  auto WithTags(F&& f) {
    // The reader's lock is held while f looks at the tags and released on return. The plain auto
    // return type makes the result a copy, so callers can use it after the lock is gone; f must
    // not hand out pointers into the model.
    std::lock_guard lock(r.reader().mutex());
    return f(r.reader().family_as<Iso15693Family>(Mode::Iso15693)->tags());
  }

  // Inventory with State 0; the records as a list, newest first.
  std::vector<Bytes> Inventoried(int expect = RESULT_OK, unsigned char state = 0, unsigned char afi = 0) {
    unsigned char list[243], n = 0;
    EXPECT_EQ(Inventory(&adr, &state, &afi, list, &n, port), expect);
    std::vector<Bytes> records;
    for (int i = 0; i < n; ++i) records.emplace_back(list + 9 * i, list + 9 * i + 9);
    return records;
  }
};

// ---- Inventory ----

TEST_F(Iso15693, InventorySendsTheAfiExactlyForStates137) {
  struct Case {
    unsigned char state;
    bool afi_given;
    Bytes data;
  } cases[] = {
      {0, false, {}}, {1, true, {0x00}}, {3, true, {0x00}}, {7, true, {0x00}}, {5, false, {}}, {6, false, {}},
  };
  for (const Case& c : cases) {
    unsigned char state = c.state, afi = 0x00, list[243], n = kSentinel;
    r.server().ScriptAnswer({Answer{0x0E, {}}});
    EXPECT_EQ(Inventory(&adr, &state, c.afi_given ? &afi : nullptr, list, &n, port), 0x0E) << int(c.state);
    EXPECT_EQ(Sent(), Hex(RequestFrame(adr, 0x01, c.state, c.data))) << "State " << int(c.state);
    EXPECT_EQ(n, 0) << "a status-only answer lists no tag";
  }
  // The AFI's own value goes out unchanged.
  unsigned char state = 1, afi = 0x07, list[243], n;
  r.server().ScriptAnswer({Answer{0x0E, {}}});
  Inventory(&adr, &state, &afi, list, &n, port);
  EXPECT_EQ(Sent(), Hex(Frame({0x06, adr, 0x01, 0x01, 0x07})));
  // A State that sends the AFI needs one.
  EXPECT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), RESULT_BAD_PARAM);
  EXPECT_EQ(Sent(), "");
}

TEST_F(Iso15693, InventoryDropsRepeatsAndListsNewestFirst) {
  const Bytes A = {0x00, 1, 1, 1, 1, 1, 1, 1, 0xE0}, B = {0x00, 2, 2, 2, 2, 2, 2, 2, 0xE0},
              C = {0x00, 3, 3, 3, 3, 3, 3, 3, 0xE0};
  Bytes A2 = A;
  A2[0] = 0x42;  // same UID, other DSFID: another record
  struct Case {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::vector<Bytes> expect;
  } cases[] = {
      {"A B A C B", 0x00, Cat({A, B, A, C, B}), {C, B, A}},
      {"A B", 0x00, Cat({A, B}), {B, A}},
      {"A A", 0x00, Cat({A, A}), {A}},
      {"A A2", 0x00, Cat({A, A2}), {A2, A}},
      {"records with a reader status", 0x0E, Cat({A, B}), {B, A}},
      {"status only", 0x00, {}, {}},
  };
  for (const Case& c : cases) {
    r.server().ScriptAnswer({Answer{c.status, c.payload}});
    unsigned char state = 0, list[250], n = kSentinel;
    std::memset(list, kSentinel, sizeof list);
    EXPECT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), c.status) << c.name;
    ASSERT_EQ(n, c.expect.size()) << c.name;
    for (size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_EQ(Hex(Bytes(list + 9 * i, list + 9 * i + 9)), Hex(c.expect[i])) << c.name;
    EXPECT_EQ(Bytes(list + 9 * n, list + sizeof list), Filled(sizeof list - 9 * n))
        << c.name << ": written past the list";
  }
  // Leftover bytes after the last whole record are ignored, whatever they are.
  for (size_t k = 1; k <= 8; ++k) {
    Bytes payload = Cat({A, B});
    payload.insert(payload.end(), k, 0x03);
    r.server().ScriptAnswer({Answer{0x00, payload}});
    unsigned char state = 0, list[243], n = 0;
    EXPECT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), RESULT_OK);
    EXPECT_EQ(n, 2) << k << " leftover bytes";
  }
}

TEST_F(Iso15693, InventoryTakes27DistinctRecordsLastFirst) {
  Bytes payload;
  for (uint8_t i = 0; i < 27; ++i) payload.insert(payload.end(), {i, i, 1, 2, 3, 4, 5, 6, 0xE0});
  r.server().ScriptAnswer({Answer{0x00, payload}});
  unsigned char state = 0, list[260], n = 0;
  std::memset(list, kSentinel, sizeof list);
  ASSERT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), RESULT_OK);
  ASSERT_EQ(n, 27);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(list[9 * i], 26 - i) << "record " << i;
  EXPECT_EQ(Bytes(list + 243, list + sizeof list), Filled(sizeof list - 243));
}

TEST_F(Iso15693, InventoryFailuresWriteNothingAndLeaveNoInventoryRunning) {
  struct Case {
    const char* name;
    Fault fault;
    int expect;
  } cases[] = {
      {"bad CRC", {Fault::Kind::BadCrc}, RESULT_CRC_ERROR},
      {"no answer", {Fault::Kind::NoAnswer}, RESULT_COMM_ERROR},
  };
  for (const Case& c : cases) {
    r.server().InjectFault(c.fault);
    unsigned char state = 0, list[243], n = kSentinel;
    std::memset(list, kSentinel, sizeof list);
    EXPECT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), c.expect) << c.name;
    EXPECT_EQ(n, kSentinel) << c.name;
    EXPECT_EQ(list[0], kSentinel) << c.name;
    EXPECT_FALSE(r.Buffers().answer_limit_ms) << c.name;
  }
}

// While an inventory runs, the answer may take the reader's scan time; any other command gives
// up after 1.5 s.
TEST_F(Iso15693, InventoryWaitsTheScanTimeOtherCommandsDoNot) {
  unsigned char scan = 50;  // 5 s
  ASSERT_EQ(WriteInventoryScanTime(&adr, &scan, port), RESULT_OK);
  const Bytes answer = Frame({0x0D, adr, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 0xE0});
  auto split = [&] {
    r.server().ScriptRaw({Bytes(answer.begin(), answer.begin() + 4), Bytes(answer.begin() + 4, answer.end())},
                         2500);
  };
  split();
  unsigned char state = 0, list[243], n = 0;
  EXPECT_EQ(Inventory(&adr, &state, nullptr, list, &n, port), RESULT_OK);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(r.Buffers().answer_limit_ms);

  split();
  unsigned char flag = kSentinel, uid[8], err = kSentinel, get_state = 1;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(GetSystemInformation(&adr, &get_state, nullptr, &flag, uid, nullptr, nullptr, nullptr, nullptr,
                                 &err, port),
            RESULT_COMM_ERROR);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(s, 1.4) << "gave up before its 1.5 s limit";
  EXPECT_EQ(flag, kSentinel);
}

// ---- The addressed commands ----

// Each row: the request by State, and on status 0x0F only ErrorCode written.
TEST_F(Iso15693, TagCommandsAddressByStateAndWriteOnlyErrorCodeOnARefusal) {
  unsigned char uid[8];
  std::memcpy(uid, kUid.data(), 8);
  unsigned char data[8] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
  const Bytes d4(data, data + 4), d8(data, data + 8);
  unsigned char sec[4], out[32], flag, uid_out[8], dsfid, afi, mem[2], ic, err;
  auto reset_outs = [&] {
    std::memset(sec, kSentinel, sizeof sec);
    std::memset(out, kSentinel, sizeof out);
    std::memset(uid_out, kSentinel, sizeof uid_out);
    std::memset(mem, kSentinel, sizeof mem);
    flag = dsfid = afi = ic = err = kSentinel;
  };
  auto outs_untouched = [&] {
    return Bytes(sec, sec + 4) == Filled(4) && Bytes(out, out + 32) == Filled(32) &&
           Bytes(uid_out, uid_out + 8) == Filled(8) && Bytes(mem, mem + 2) == Filled(2) &&
           flag == kSentinel && dsfid == kSentinel && afi == kSentinel && ic == kSentinel;
  };
  unsigned char s = 0;
  struct Case {
    const char* name;
    unsigned char state;
    std::function<int()> call;
    uint8_t cmd;
    Bytes data;  // request bytes 4 onward
  } cases[] = {
      {"StayQuiet", 0, [&] { return StayQuiet(&adr, uid, &err, port); }, 0x02, kUid},
      {"Select", 0, [&] { return Select(&adr, uid, &err, port); }, 0x25, kUid},
      {"ResetToReady 0", 0, [&] { return ResetToReady(&adr, &s, uid, &err, port); }, 0x26, kUid},
      {"ResetToReady 1", 1, [&] { return ResetToReady(&adr, &s, nullptr, &err, port); }, 0x26, {}},
      {"ReadSingleBlock 0", 0, [&] { return ReadSingleBlock(&adr, &s, uid, 5, sec, out, &err, port); }, 0x20,
       Cat({kUid, {5}})},
      {"ReadSingleBlock 1",
       1,
       [&] { return ReadSingleBlock(&adr, &s, nullptr, 5, sec, out, &err, port); },
       0x20,
       {5}},
      {"ReadSingleBlock 4", 4, [&] { return ReadSingleBlock(&adr, &s, uid, 5, sec, out, &err, port); }, 0x20,
       Cat({kUid, {5}})},
      {"ReadSingleBlock 5",
       5,
       [&] { return ReadSingleBlock(&adr, &s, nullptr, 0x105, sec, out, &err, port); },
       0x20,
       {5}},
      {"WriteSingleBlock 0", 0, [&] { return WriteSingleBlock(&adr, &s, uid, 5, data, &err, port); }, 0x21,
       Cat({kUid, {5}, d4})},
      {"WriteSingleBlock 1", 1, [&] { return WriteSingleBlock(&adr, &s, nullptr, 5, data, &err, port); },
       0x21, Cat({{5}, d4})},
      {"WriteSingleBlock 2", 2, [&] { return WriteSingleBlock(&adr, &s, uid, 5, data, &err, port); }, 0x21,
       Cat({kUid, {5}, d8})},
      {"WriteSingleBlock 3", 3, [&] { return WriteSingleBlock(&adr, &s, nullptr, 5, data, &err, port); },
       0x21, Cat({{5}, d8})},
      {"WriteSingleBlock 8", 8, [&] { return WriteSingleBlock(&adr, &s, uid, 5, data, &err, port); }, 0x21,
       Cat({kUid, {5}, d4})},
      {"WriteSingleBlock 9", 9, [&] { return WriteSingleBlock(&adr, &s, nullptr, 5, data, &err, port); },
       0x21, Cat({{5}, d4})},
      {"ReadMultipleBlock 0", 0, [&] { return ReadMultipleBlock(&adr, &s, uid, 2, 3, sec, out, &err, port); },
       0x23, Cat({kUid, {2, 3}})},
      {"ReadMultipleBlock 5",
       5,
       [&] { return ReadMultipleBlock(&adr, &s, nullptr, 2, 3, sec, out, &err, port); },
       0x23,
       {2, 3}},
      {"LockBlock 0", 0, [&] { return LockBlock(&adr, &s, uid, 7, &err, port); }, 0x22, Cat({kUid, {7}})},
      {"LockBlock 8", 8, [&] { return LockBlock(&adr, &s, uid, 7, &err, port); }, 0x22, Cat({kUid, {7}})},
      {"LockBlock 1", 1, [&] { return LockBlock(&adr, &s, nullptr, 7, &err, port); }, 0x22, {7}},
      {"LockBlock 9", 9, [&] { return LockBlock(&adr, &s, nullptr, 7, &err, port); }, 0x22, {7}},
      {"WriteAFI 8", 8, [&] { return WriteAFI(&adr, &s, uid, 0x33, &err, port); }, 0x27, Cat({kUid, {0x33}})},
      {"WriteAFI 1", 1, [&] { return WriteAFI(&adr, &s, nullptr, 0x33, &err, port); }, 0x27, {0x33}},
      {"LockAFI 0", 0, [&] { return LockAFI(&adr, &s, uid, &err, port); }, 0x28, kUid},
      {"LockAFI 2", 2, [&] { return LockAFI(&adr, &s, nullptr, &err, port); }, 0x28, {}},
      {"WriteDSFID 0", 0, [&] { return WriteDSFID(&adr, &s, uid, 0x44, &err, port); }, 0x29,
       Cat({kUid, {0x44}})},
      {"WriteDSFID 9", 9, [&] { return WriteDSFID(&adr, &s, nullptr, 0x44, &err, port); }, 0x29, {0x44}},
      {"LockDSFID 8", 8, [&] { return LockDSFID(&adr, &s, uid, &err, port); }, 0x2A, kUid},
      {"LockDSFID 1", 1, [&] { return LockDSFID(&adr, &s, nullptr, &err, port); }, 0x2A, {}},
      {"GetSystemInformation 0", 0,
       [&] {
         return GetSystemInformation(&adr, &s, uid, &flag, uid_out, &dsfid, &afi, mem, &ic, &err, port);
       },
       0x2B, kUid},
      {"GetSystemInformation 8",
       8,
       [&] {
         return GetSystemInformation(&adr, &s, nullptr, &flag, uid_out, &dsfid, &afi, mem, &ic, &err, port);
       },
       0x2B,
       {}},
  };
  for (const Case& c : cases) {
    s = c.state;
    reset_outs();
    r.server().ScriptAnswer({Answer{0x0F, {0x01}}});
    EXPECT_EQ(c.call(), 0x0F) << c.name;
    const uint8_t byte3 = c.cmd == 0x02 || c.cmd == 0x25 ? 0x00 : c.state;
    EXPECT_EQ(Sent(), Hex(RequestFrame(adr, c.cmd, byte3, c.data))) << c.name;
    EXPECT_EQ(err, 0x01) << c.name;
    EXPECT_TRUE(outs_untouched()) << c.name;
  }
  // The literal frame, once: StayQuiet is 14 bytes, length byte 13, byte 3 zero, the UID in order.
  r.server().ScriptAnswer({Answer{0x00, {}}});
  EXPECT_EQ(StayQuiet(&adr, uid, &err, port), RESULT_OK);
  EXPECT_EQ(Sent(), Hex(Frame({0x0D, adr, 0x02, 0x00, 1, 2, 3, 4, 5, 6, 7, 8})));
  // A status that is neither 0 nor 0x0F writes not even ErrorCode.
  err = kSentinel;
  s = 1;
  r.server().ScriptAnswer({Answer{0x0E, {0x01}}});
  EXPECT_EQ(LockBlock(&adr, &s, nullptr, 7, &err, port), 0x0E);
  EXPECT_EQ(err, kSentinel);
}

TEST_F(Iso15693, ReadsRefuseStatesOutside0145BeforeSendingAnything) {
  unsigned char uid[8] = {1, 2, 3, 4, 5, 6, 7, 8}, sec = kSentinel, data[16], err = kSentinel;
  std::memset(data, kSentinel, sizeof data);
  for (unsigned char s : {2, 3, 6, 7, 8, 9, 0xFF}) {
    EXPECT_EQ(ReadSingleBlock(&adr, &s, uid, 1, &sec, data, &err, port), RESULT_BAD_STATE) << int(s);
    EXPECT_EQ(ReadMultipleBlock(&adr, &s, uid, 1, 2, &sec, data, &err, port), RESULT_BAD_STATE) << int(s);
  }
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(sec, kSentinel);
  EXPECT_EQ(err, kSentinel);
  EXPECT_EQ(Bytes(data, data + 16), Filled(16));
  // The UID is needed where it is sent.
  unsigned char s = 0;
  EXPECT_EQ(ReadSingleBlock(&adr, &s, nullptr, 1, &sec, data, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(Sent(), "");
}

TEST_F(Iso15693, BlockReadsCutTheirRecordsByStateBlockSize) {
  struct Case {
    const char* name;
    unsigned char state;
    int count;
    int block;  // bytes per block
  } cases[] = {{"4-byte blocks", 1, 3, 4},
               {"8-byte blocks", 5, 3, 8},
               {"single 4-byte", 1, 1, 4},
               {"single 8-byte", 5, 1, 8}};
  for (const Case& c : cases) {
    Bytes payload;
    for (int i = 0; i < c.count; ++i) {
      payload.push_back(static_cast<uint8_t>(0x10 + i));  // security status
      for (int k = 0; k < c.block; ++k) payload.push_back(static_cast<uint8_t>(i * 16 + k));
    }
    r.server().ScriptAnswer({Answer{0x00, payload}});
    unsigned char s = c.state, sec[8], data[64], err = kSentinel;
    std::memset(sec, kSentinel, sizeof sec);
    std::memset(data, kSentinel, sizeof data);
    const int result = c.count == 1 ? ReadSingleBlock(&adr, &s, nullptr, 0, sec, data, &err, port)
                                    : ReadMultipleBlock(&adr, &s, nullptr, 0, c.count, sec, data, &err, port);
    ASSERT_EQ(result, RESULT_OK) << c.name;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(sec[i], 0x10 + i) << c.name;
      for (int k = 0; k < c.block; ++k)
        EXPECT_EQ(data[i * c.block + k], i * 16 + k) << c.name << " block " << i;
    }
    EXPECT_EQ(sec[c.count], kSentinel) << c.name;
    EXPECT_EQ(data[c.count * c.block], kSentinel) << c.name;

    // One record short: nothing is handed over as block data.
    payload.resize(payload.size() - 1);
    r.server().ScriptAnswer({Answer{0x00, payload}});
    std::memset(sec, kSentinel, sizeof sec);
    std::memset(data, kSentinel, sizeof data);
    const int short_result = c.count == 1
                                 ? ReadSingleBlock(&adr, &s, nullptr, 0, sec, data, &err, port)
                                 : ReadMultipleBlock(&adr, &s, nullptr, 0, c.count, sec, data, &err, port);
    EXPECT_EQ(short_result, RESULT_BAD_RESPONSE) << c.name;
    EXPECT_EQ(sec[0], kSentinel) << c.name;
    EXPECT_EQ(data[0], kSentinel) << c.name;
  }
  // No blocks asked, none written: the buffers are not needed.
  unsigned char s = 1, err;
  r.server().ScriptAnswer({Answer{0x00, {}}});
  EXPECT_EQ(ReadMultipleBlock(&adr, &s, nullptr, 0, 0, nullptr, nullptr, &err, port), RESULT_OK);
}

TEST_F(Iso15693, SystemInformationUnpacksTheFieldsItsFlagAnnounces) {
  const Bytes uid = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xE0};
  struct Case {
    uint8_t flag;
    Bytes fields;                    // from answer byte 12
    int dsfid, afi, mem0, mem1, ic;  // -1: not written
  } cases[] = {
      {0x0F, {0x11, 0x22, 0x33, 0x44, 0x55}, 0x11, 0x22, 0x33, 0x44, 0x55},
      {0x0C, {0x33, 0x44, 0x55}, -1, -1, 0x33, 0x44, 0x55},
      {0x03, {0x11, 0x22}, 0x11, 0x22, -1, -1, -1},
      {0x0A, {0x22, 0x55}, -1, 0x22, -1, -1, 0x55},
      {0xF0, {}, -1, -1, -1, -1, -1},
  };
  auto v = [](int expect) { return expect < 0 ? kSentinel : static_cast<unsigned char>(expect); };
  for (const Case& c : cases) {
    r.server().ScriptAnswer({Answer{0x00, Cat({{c.flag}, uid, c.fields})}});
    unsigned char s = 1, flag = kSentinel, uid_out[8], dsfid = kSentinel, afi = kSentinel,
                  mem[2] = {kSentinel, kSentinel}, ic = kSentinel, err = kSentinel;
    ASSERT_EQ(GetSystemInformation(&adr, &s, nullptr, &flag, uid_out, &dsfid, &afi, mem, &ic, &err, port),
              RESULT_OK);
    const std::string name = "flag " + std::to_string(c.flag);
    EXPECT_EQ(flag, c.flag) << name;
    EXPECT_EQ(Bytes(uid_out, uid_out + 8), uid) << name;
    EXPECT_EQ(dsfid, v(c.dsfid)) << name;
    EXPECT_EQ(afi, v(c.afi)) << name;
    EXPECT_EQ(mem[0], v(c.mem0)) << name;
    EXPECT_EQ(mem[1], v(c.mem1)) << name;
    EXPECT_EQ(ic, v(c.ic)) << name;
    EXPECT_EQ(err, kSentinel) << name;
  }
  // A flag announcing more than the answer holds: nothing is written.
  r.server().ScriptAnswer({Answer{0x00, Cat({{0x0F}, uid, {0x11, 0x22}})}});
  unsigned char s = 1, flag = kSentinel, uid_out[8] = {}, dsfid = kSentinel;
  EXPECT_EQ(GetSystemInformation(&adr, &s, nullptr, &flag, uid_out, &dsfid, nullptr, nullptr, nullptr,
                                 nullptr, port),
            RESULT_BAD_RESPONSE);
  EXPECT_EQ(flag, kSentinel);
  EXPECT_EQ(dsfid, kSentinel);
}

// ---- The transparent command ----

TEST_F(Iso15693, TransparentCarriesTheBytesAndCopiesRespLen) {
  unsigned char data[250], resp[8];
  for (int i = 0; i < 250; ++i) data[i] = static_cast<unsigned char>(i);
  struct Case {
    const char* name;
    int data_len, resp_len;
    Answer answer;
    int expect;
    Bytes copied;  // what Response holds after (sentinels where not written)
  } cases[] = {
      {"nothing to send or copy", 0, 0, {0x00, {0x00, 0xAA}}, RESULT_OK, Filled(8)},
      {"RespLen bytes from byte 3",
       3,
       2,
       {0x00, {0x00, 0xAA, 0xBB}},
       RESULT_OK,
       Cat({{0x00, 0xAA}, Filled(6)})},
      {"the most data a frame holds", 246, 1, {0x00, {0x00}}, RESULT_OK, Cat({{0x00}, Filled(7)})},
      {"a reader status copies nothing", 2, 2, {0x0E, {0x01, 0x02}}, 0x0E, Filled(8)},
      {"an answer shorter than RespLen", 2, 4, {0x00, {0x00, 0xAA}}, RESULT_BAD_RESPONSE, Filled(8)},
  };
  for (const Case& c : cases) {
    std::memset(resp, kSentinel, sizeof resp);
    r.server().ScriptAnswer({c.answer});
    EXPECT_EQ(ISO15693TransparentCmd(&adr, 0x1F1, 0x02, c.data_len, c.resp_len, data, resp, port), c.expect)
        << c.name;
    const Bytes sent = Cat({{0xF1, 0x02, static_cast<uint8_t>(c.data_len), static_cast<uint8_t>(c.resp_len)},
                            Bytes(data, data + c.data_len)});
    const auto frames = r.TakeRequests();
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(Hex(frames[0]), Hex(RequestFrame(adr, 0x04, 0x00, sent))) << c.name;
    EXPECT_EQ(frames[0].size(), static_cast<size_t>(c.data_len) + 10) << c.name;
    EXPECT_EQ(Bytes(resp, resp + 8), c.copied) << c.name;
  }
  // 247 bytes do not fit a frame: refused, nothing sent.
  EXPECT_EQ(ISO15693TransparentCmd(&adr, 0, 0, 247, 0, data, resp, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO15693TransparentCmd(&adr, 0, 0, 255, 0, data, resp, port), RESULT_BAD_PARAM);
  EXPECT_EQ(Sent(), "");
}

// ---- Against the emulated tags ----

TEST_F(Iso15693, InventoryFindsTheTagsInTheField) {
  // A copy of the emulated tags. The two references below point into this local vector, so they
  // stay valid for the whole test.
  const std::vector<Iso15693Tag> tags = WithTags([](auto& t) { return t; });
  const Iso15693Tag &a = tags.at(0), &b = tags.at(1);
  const auto records = Inventoried();
  ASSERT_EQ(records.size(), 2u);
  // Both records are compared whole, DSFID first and then the UID, in the byte order the model
  // stores.
  EXPECT_EQ(records[0], Cat({{b.dsfid}, b.uid})) << "the tag reported last comes first";
  EXPECT_EQ(records[1], Cat({{a.dsfid}, a.uid}));
}

TEST_F(Iso15693, WriteReadLockAndARefusedWrite) {
  const Bytes uid_a = Inventoried().at(1);
  unsigned char uid[8], s = 0, err = kSentinel, sec = kSentinel, data[8];
  std::memcpy(uid, uid_a.data() + 1, 8);
  unsigned char block[4] = {0xCA, 0xFE, 0xBA, 0xBE};

  ASSERT_EQ(WriteSingleBlock(&adr, &s, uid, 3, block, &err, port), RESULT_OK);
  ASSERT_EQ(ReadSingleBlock(&adr, &s, uid, 3, &sec, data, &err, port), RESULT_OK);
  EXPECT_EQ(Bytes(data, data + 4), Bytes(block, block + 4));
  EXPECT_EQ(sec, 0x00);

  ASSERT_EQ(LockBlock(&adr, &s, uid, 3, &err, port), RESULT_OK);
  ASSERT_EQ(ReadSingleBlock(&adr, &s, uid, 3, &sec, data, &err, port), RESULT_OK);
  EXPECT_EQ(sec, 0x01) << "the block reports itself locked";

  struct Refusal {
    const char* name;
    std::function<int()> call;
    unsigned char code;
  } refusals[] = {
      {"write to a locked block", [&] { return WriteSingleBlock(&adr, &s, uid, 3, block, &err, port); },
       0x12},
      {"lock a locked block", [&] { return LockBlock(&adr, &s, uid, 3, &err, port); }, 0x11},
      {"read past the memory", [&] { return ReadSingleBlock(&adr, &s, uid, 28, &sec, data, &err, port); },
       0x10},
  };
  for (const Refusal& c : refusals) {
    err = kSentinel;
    sec = kSentinel;
    EXPECT_EQ(c.call(), 0x0F) << c.name;
    EXPECT_EQ(err, c.code) << c.name;
    EXPECT_EQ(sec, kSentinel) << c.name;
  }
  unsigned char after[4];
  ASSERT_EQ(ReadSingleBlock(&adr, &s, uid, 3, &sec, after, &err, port), RESULT_OK);
  EXPECT_EQ(Bytes(after, after + 4), Bytes(block, block + 4)) << "the refused write changed nothing";

  // A tag that is not in the field: no tag answers.
  unsigned char absent[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  err = kSentinel;
  EXPECT_EQ(WriteSingleBlock(&adr, &s, absent, 3, block, &err, port), 0x0E);
  EXPECT_EQ(err, kSentinel);
}

TEST_F(Iso15693, EightByteBlocksAndSystemInformationFromTheModel) {
  const Iso15693Tag b = WithTags([](auto& tags) { return tags.at(1); });
  ASSERT_EQ(b.block_size, 8);
  unsigned char uid[8], s = 4, sec[3], data[24], err = kSentinel;
  std::memcpy(uid, b.uid.data(), 8);
  ASSERT_EQ(ReadMultipleBlock(&adr, &s, uid, 0, 3, sec, data, &err, port), RESULT_OK);
  EXPECT_EQ(Bytes(data, data + 24), Bytes(b.memory.begin(), b.memory.begin() + 24));
  EXPECT_EQ(Bytes(sec, sec + 3), Bytes(b.security.begin(), b.security.begin() + 3));

  unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8], one_sec;
  s = 2;  // addressed, 8-byte block
  ASSERT_EQ(WriteSingleBlock(&adr, &s, uid, 5, block, &err, port), RESULT_OK);
  s = 4;
  ASSERT_EQ(ReadSingleBlock(&adr, &s, uid, 5, &one_sec, back, &err, port), RESULT_OK);
  EXPECT_EQ(Bytes(back, back + 8), Bytes(block, block + 8));
  s = 0;  // 4-byte blocks named for an 8-byte tag: the reader cannot cut the answer
  EXPECT_EQ(ReadSingleBlock(&adr, &s, uid, 5, &one_sec, back, &err, port), 0x04);

  struct Info {
    size_t tag;
    uint8_t flag;
    int mem0, mem1, ic;
  } infos[] = {{0, 0x0F, 27, 3, 0x01}, {1, 0x07, 31, 7, -1}};
  for (const Info& c : infos) {
    const Iso15693Tag t = WithTags([&](auto& tags) { return tags.at(c.tag); });
    std::memcpy(uid, t.uid.data(), 8);
    unsigned char st = 0, flag, uid_out[8], dsfid, afi, mem[2], ic = kSentinel;
    ASSERT_EQ(GetSystemInformation(&adr, &st, uid, &flag, uid_out, &dsfid, &afi, mem, &ic, &err, port),
              RESULT_OK);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(Bytes(uid_out, uid_out + 8), t.uid);
    EXPECT_EQ(dsfid, t.dsfid);
    EXPECT_EQ(afi, t.afi);
    EXPECT_EQ(mem[0], c.mem0);
    EXPECT_EQ(mem[1], c.mem1);
    EXPECT_EQ(ic, c.ic < 0 ? kSentinel : c.ic);
  }
}

TEST_F(Iso15693, SelectQuietAndAfiShapeWhatAnswers) {
  const std::vector<Iso15693Tag> tags = WithTags([](auto& t) { return t; });
  const Iso15693Tag &a = tags.at(0), &b = tags.at(1);
  unsigned char ua[8], ub[8], err, flag, uid_out[8], s;
  std::memcpy(ua, a.uid.data(), 8);
  std::memcpy(ub, b.uid.data(), 8);
  auto selected_uid = [&] {
    s = 1;  // no UID: the selected tag
    const int r = GetSystemInformation(&adr, &s, nullptr, &flag, uid_out, nullptr, nullptr, nullptr, nullptr,
                                       &err, port);
    return r == RESULT_OK ? Bytes(uid_out, uid_out + 8) : Bytes{};
  };
  EXPECT_EQ(selected_uid(), Bytes{}) << "no tag selected yet";
  ASSERT_EQ(Select(&adr, ua, &err, port), RESULT_OK);
  EXPECT_EQ(selected_uid(), a.uid);
  ASSERT_EQ(Select(&adr, ub, &err, port), RESULT_OK);
  EXPECT_EQ(selected_uid(), b.uid) << "selecting another tag releases the first";

  ASSERT_EQ(StayQuiet(&adr, ua, &err, port), RESULT_OK);
  EXPECT_EQ(Inventoried().size(), 1u) << "a quiet tag does not answer the inventory";
  EXPECT_EQ(Inventoried(RESULT_OK, 2).size(), 2u) << "State bit 1 wakes the quiet tags first";

  EXPECT_EQ(Inventoried(RESULT_OK, 1, 0x07), (std::vector<Bytes>{Cat({{b.dsfid}, b.uid})}));
  s = 0;
  ASSERT_EQ(WriteAFI(&adr, &s, ua, 0x07, &err, port), RESULT_OK);
  ASSERT_EQ(WriteDSFID(&adr, &s, ua, 0x5A, &err, port), RESULT_OK);
  EXPECT_EQ(Inventoried(RESULT_OK, 1, 0x07).size(), 2u);
  ASSERT_EQ(LockAFI(&adr, &s, ua, &err, port), RESULT_OK);
  ASSERT_EQ(LockDSFID(&adr, &s, ua, &err, port), RESULT_OK);
  err = kSentinel;
  EXPECT_EQ(WriteAFI(&adr, &s, ua, 0x00, &err, port), 0x0F);
  EXPECT_EQ(err, 0x12);
  EXPECT_EQ(WriteDSFID(&adr, &s, ua, 0x00, &err, port), 0x0F);
  EXPECT_EQ(Inventoried().at(1).at(0), 0x5A) << "the DSFID written before the lock stays";
  EXPECT_EQ(Inventoried(0x0E, 1, 0x30).size(), 0u) << "no tag of family 3";
}

TEST_F(Iso15693, TransparentReachesTheTagOverTheAir) {
  const Iso15693Tag a = WithTags([](auto& tags) { return tags.at(0); });
  // Addressed read of block 0 with the security status: flags 0x60, command 0x20.
  Bytes air = Cat({{0x60, 0x20}, a.uid, {0x00}});
  unsigned char resp[6];
  ASSERT_EQ(ISO15693TransparentCmd(&adr, 0, 0, static_cast<int>(air.size()), 6, air.data(), resp, port),
            RESULT_OK);
  EXPECT_EQ(Bytes(resp, resp + 6),
            Cat({{0x00, a.security[0]}, Bytes(a.memory.begin(), a.memory.begin() + 4)}));
  // The tag's refusal comes back as its own answer: error flag, then the code.
  air.back() = 0x99;
  ASSERT_EQ(ISO15693TransparentCmd(&adr, 0, 0, static_cast<int>(air.size()), 2, air.data(), resp, port),
            RESULT_OK);
  EXPECT_EQ(Bytes(resp, resp + 2), (Bytes{0x01, 0x10}));
}

TEST(Iso15693Deck, EntriesShapeTheTagAndBadOnesAreRefused) {
  const nlohmann::json deck = {{"cards",
                                {{{"kind", "iso15693"},
                                  {"uid", "11 22 33 44 55 66 77 E0"},
                                  {"block_size", 8},
                                  {"blocks", 2},
                                  {"data", "01 02 03 04 05 06 07 08 09"},
                                  {"locked", {1}},
                                  {"afi_locked", true},
                                  {"info_flags", 0}}}}};
  vorlex::test::SerialReader r(6, vorlex::sim::BuildReader(deck));
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr, s = 0, uid[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xE0}, err = 0;
  ASSERT_EQ(ChangeTo15693(&adr, r.port()), RESULT_OK);
  unsigned char sec[2], data[16];
  s = 4;
  ASSERT_EQ(ReadMultipleBlock(&adr, &s, uid, 0, 2, sec, data, &err, r.port()), RESULT_OK);
  EXPECT_EQ(Bytes(sec, sec + 2), (Bytes{0x00, 0x01}));
  EXPECT_EQ(Bytes(data, data + 16), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(ReadMultipleBlock(&adr, &s, uid, 1, 2, sec, data, &err, r.port()), 0x0F);
  EXPECT_EQ(err, 0x10) << "only two blocks";
  s = 0;
  EXPECT_EQ(WriteAFI(&adr, &s, uid, 0x10, &err, r.port()), 0x0F);
  EXPECT_EQ(err, 0x12);
  unsigned char flag, uid_out[8], dsfid = kSentinel;
  ASSERT_EQ(
      GetSystemInformation(&adr, &s, uid, &flag, uid_out, &dsfid, nullptr, nullptr, nullptr, &err, r.port()),
      RESULT_OK);
  EXPECT_EQ(flag, 0x00);
  EXPECT_EQ(dsfid, kSentinel);

  for (const char* bad : {R"({"kind": "iso15693"})", R"({"kind": "iso15693", "uid": "01 02"})",
                          R"({"kind": "iso15693", "uid": "0102030405060708", "block_size": 6})",
                          R"({"kind": "iso15693", "uid": "0102030405060708", "locked": [28]})",
                          R"({"kind": "iso15693", "uid": "0102030405060708", "colour": 1})",
                          R"({"kind": "icode_uid", "record": "01"})", R"({"kind": "iso18000_3m3"})"}) {
    EXPECT_THROW(vorlex::sim::BuildReader({{"cards", {nlohmann::json::parse(bad)}}}), std::runtime_error)
        << bad;
  }
}

}  // namespace
