// ICODE UID tags and the ISO18000-3 mode 3 inventory: request frames, the length limits, the walk
// over a multi-frame answer on both transports, and the emulated tags end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iso15693/frame_walk.h"
#include "iso15693/icode_uid_family.h"
#include "iso15693/iso18000_family.h"
#include "link/state.h"
#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::sim::Mode;
using vorlex::test::Cat;
using vorlex::test::Counting;
using vorlex::test::Frame;
using vorlex::test::Hex;
using vorlex::test::RequestFrame;

// Buffers are filled with this byte before a call, so a byte that still reads 0xEE afterwards was
// not written.
constexpr unsigned char kSentinel = 0xEE;

// What Inventory18000 handed over.
struct Walked {
  int result = -1;
  Bytes data;
  // A real length or tag count is not negative, so finding -7 after the call means the output was
  // left alone.
  int data_len = -7, card_num = -7;
  bool untouched = false;  // Data, DataLen and CardNum kept what they held
};

// Makes one call over a freshly filled 5000-byte buffer and copies out what was delivered. The
// address comes in by value, so the call gets a pointer to a local copy and the caller's variable
// cannot change.
Walked RunInventory18000(unsigned char adr, int cmd, int port) {
  static unsigned char data[5000];
  std::memset(data, kSentinel, sizeof data);
  Walked w;
  w.result = Inventory18000(&adr, cmd, data, &w.data_len, &w.card_num, port);
  // Both counters must still hold their presets; of the data only the first byte is looked at.
  w.untouched = w.data_len == -7 && w.card_num == -7 && data[0] == kSentinel;
  if (w.data_len >= 0 && w.data_len <= 5000) w.data.assign(data, data + w.data_len);
  // The byte right after the delivered data must still be the sentinel. With exactly 5000 bytes
  // delivered the buffer has no such byte, hence the strict bound.
  if (w.data_len >= 0 && w.data_len < 5000) {
    EXPECT_EQ(data[w.data_len], kSentinel) << "written past DataLen";
  }
  return w;
}

// The walks the issue names, on any transport whose server scripts the answer.
template <class Reader>
void CheckWalks(Reader& r, unsigned char adr) {
  const Bytes d24 = Counting(24, 0x10), d12 = Counting(12, 0x80), d10 = Counting(10, 0x40),
              d5 = Counting(5, 0xC0);
  struct Case {
    const char* name;
    std::vector<Answer> frames;
    int result, card_num;
    Bytes data;
  } cases[] = {
      {"0x22 then 0x00", {{0x22, Cat({{2}, d24})}, {0x00, Cat({{1}, d12})}}, 0x00, 3, Cat({d24, d12})},
      {"0x23, 0x01, 0x00", {{0x23, Cat({{1}, d10})}, {0x01, {}}, {0x00, Cat({{1}, d5})}}, 0x01, 1, d10},
      {"one 0x21 frame, length 5", {{0x21, {4}}}, 0x21, 4, {}},
      {"several more-frames statuses",
       {{0x22, {1, 0xAA}}, {0x23, {0, 0xBB}}, {0x22, {1, 0xCC}}, {0x00, {0}}},
       0x00,
       2,
       {0xAA, 0xBB, 0xCC}},
  };
  for (const Case& c : cases) {
    r.server().ScriptAnswer(c.frames);
    const Walked w = RunInventory18000(adr, 0x101, r.port());
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_EQ(w.card_num, c.card_num) << c.name;
    EXPECT_EQ(w.data_len, static_cast<int>(c.data.size())) << c.name;
    EXPECT_EQ(Hex(w.data), Hex(c.data)) << c.name;
    const auto sent = r.TakeRequests();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(Hex(sent[0]), Hex(Frame({0x05, adr, 0x01, 0x30}))) << c.name;
  }
  EXPECT_FALSE(r.Buffers().answer_limit_ms);
}

// ---- ICODE UID ----

class IcodeUid : public vorlex::test::ReaderInMode {
 protected:
  static constexpr int kCom = 4;
  IcodeUid() : ReaderInMode(kCom, ChangeToICODEUID) {}
};

TEST_F(IcodeUid, RequestFramesAndTheWriteLimit) {
  unsigned char data[249], record[19], code[3] = {0x12, 0x34, 0x56}, list[251], n;
  for (int i = 0; i < 249; ++i) data[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 19; ++i) record[i] = static_cast<unsigned char>(0xA0 + i);
  struct Case {
    const char* name;
    std::function<int()> call;
    uint8_t cmd;
    Bytes body;
  } cases[] = {
      {"inventory", [&] { return ICODE_UID_Inventory(&adr, list, &n, port); }, 0x01, {}},
      {"write 4", [&] { return ICODE_UID_Write(&adr, 0x105, 4, data, port); }, 0x02,
       Cat({{0x05, 4}, Bytes(data, data + 4)})},
      {"write 248", [&] { return ICODE_UID_Write(&adr, 0, 248, data, port); }, 0x02,
       Cat({{0, 248}, Bytes(data, data + 248)})},
      {"write nothing", [&] { return ICODE_UID_Write(&adr, 1, 0, nullptr, port); }, 0x02, {1, 0}},
      {"destroy", [&] { return ICODE_UID_Destroy(&adr, record, code, port); }, 0x03,
       Cat({Bytes(record, record + 19), {0x12, 0x34, 0x56}})},
  };
  for (const Case& c : cases) {
    r.server().ScriptAnswer({Answer{0x00, {}}});
    EXPECT_EQ(c.call(), RESULT_OK) << c.name;
    const auto sent = r.TakeRequests();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(Hex(sent[0]), Hex(RequestFrame(adr, c.cmd, 0x20, c.body))) << c.name;
  }
  // Literally: the 4-byte write is 12 bytes with length byte 11; the longest write fills a frame.
  r.server().ScriptAnswer({Answer{0x00, {}}});
  ICODE_UID_Write(&adr, 0x05, 4, data, port);
  EXPECT_EQ(Hex(r.TakeRequests().at(0)), Hex(Frame({0x0B, adr, 0x02, 0x20, 0x05, 0x04, 0, 1, 2, 3})));
  r.server().ScriptAnswer({Answer{0x00, {}}});
  ICODE_UID_Write(&adr, 0, 248, data, port);
  const Bytes longest = r.TakeRequests().at(0);
  EXPECT_EQ(longest.size(), 256u);
  EXPECT_EQ(longest[0], 255);

  EXPECT_EQ(ICODE_UID_Write(&adr, 0, 249, data, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ICODE_UID_Write(&adr, 0, 255, data, port), RESULT_BAD_PARAM);
  EXPECT_TRUE(r.TakeRequests().empty()) << "nothing sent";
}

TEST_F(IcodeUid, InventoryDeliversEveryDataByteAndCountsWholeRecords) {
  struct Case {
    uint8_t status;
    size_t bytes;
    int card_num;  // -1: nothing written
  } cases[] = {{0x00, 38, 2}, {0x00, 40, 2}, {0x00, 0, 0}, {0x00, 18, 0}, {0x0E, 38, -1}};
  for (const Case& c : cases) {
    const Bytes payload = Counting(c.bytes, 1);
    r.server().ScriptAnswer({Answer{c.status, payload}});
    unsigned char data[251], n = kSentinel;
    std::memset(data, kSentinel, sizeof data);
    const std::string name = std::to_string(c.bytes) + " bytes, status " + std::to_string(c.status);
    EXPECT_EQ(ICODE_UID_Inventory(&adr, data, &n, port), c.status) << name;
    if (c.card_num < 0) {
      EXPECT_EQ(n, kSentinel) << name;
      EXPECT_EQ(data[0], kSentinel) << name;
      continue;
    }
    EXPECT_EQ(n, c.card_num) << name;
    EXPECT_EQ(Bytes(data, data + c.bytes), payload) << name;
    EXPECT_EQ(data[c.bytes], kSentinel) << name;
  }
}

TEST_F(IcodeUid, WriteAndDestroyTheEmulatedTag) {
  Bytes record, code;
  {
    std::lock_guard lock(r.reader().mutex());
    const auto& tag = r.reader().family_as<vorlex::sim::IcodeUidFamily>(Mode::IcodeUid)->tags().at(0);
    record = tag.record;
    code = tag.destroy_code;
  }
  unsigned char data[251], n = 0;
  ASSERT_EQ(ICODE_UID_Inventory(&adr, data, &n, port), RESULT_OK);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(Bytes(data, data + 19), record);

  unsigned char bytes[3] = {0xC1, 0xC2, 0xC3};
  ASSERT_EQ(ICODE_UID_Write(&adr, 2, 3, bytes, port), RESULT_OK);
  ASSERT_EQ(ICODE_UID_Inventory(&adr, data, &n, port), RESULT_OK);
  std::copy(bytes, bytes + 3, record.begin() + 10);
  EXPECT_EQ(Bytes(data, data + 19), record) << "written from the writable part's byte 2";

  unsigned char rec[19], wrong[3] = {0, 0, 0}, right[3];
  std::copy(record.begin(), record.end(), rec);
  std::copy(code.begin(), code.end(), right);
  EXPECT_EQ(ICODE_UID_Destroy(&adr, rec, wrong, port), 0x20) << "a wrong code is refused";
  ASSERT_EQ(ICODE_UID_Inventory(&adr, data, &n, port), RESULT_OK);
  ASSERT_EQ(ICODE_UID_Destroy(&adr, rec, right, port), RESULT_OK);
  n = kSentinel;
  EXPECT_EQ(ICODE_UID_Inventory(&adr, data, &n, port), 0x0E) << "a destroyed tag never answers";
  EXPECT_EQ(n, kSentinel);
}

// ---- ISO18000-3 mode 3 ----

class Inventory18000Serial : public vorlex::test::ReaderInMode {
 protected:
  static constexpr int kCom = 5;
  Inventory18000Serial() : ReaderInMode(kCom, ChangeTo180003M3) {}
};

TEST_F(Inventory18000Serial, WalksTheFrames) { CheckWalks(r, adr); }

TEST(Inventory18000Tcp, WalksTheFrames) {
  vorlex::test::TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr;
  ASSERT_EQ(ChangeTo180003M3(&adr, r.port()), RESULT_OK);
  // Drops the requests recorded while opening and switching the mode; CheckWalks expects exactly
  // one request per case.
  r.TakeRequests();
  CheckWalks(r, adr);
}

TEST_F(Inventory18000Serial, MalformedAndOversizedSequences) {
  // A data-carrying frame too short for its tag count: what came before it is delivered.
  const Bytes first = vorlex::sim::EncodeAnswer(adr, Answer{0x22, {1, 0xAA, 0xBB}});
  r.server().ScriptRaw({Cat({first, Frame({0x04, adr, 0x00})})});
  Walked w = RunInventory18000(adr, 1, port);
  EXPECT_EQ(w.result, RESULT_BAD_RESPONSE);
  EXPECT_EQ(w.card_num, 1);
  EXPECT_EQ(Hex(w.data), "AA BB");

  // Over 5000 bytes: refused whole, nothing written.
  std::vector<Answer> frames(20, Answer{0x22, Cat({{1}, Counting(250, 0)})});
  frames.push_back(Answer{0x00, {0}});
  r.server().ScriptAnswer(frames);
  w = RunInventory18000(adr, 1, port);
  EXPECT_EQ(w.result, RESULT_BAD_RESPONSE);
  EXPECT_TRUE(w.untouched);

  // Just under the limit is walked.
  std::vector<Answer> fits(19, Answer{0x22, Cat({{1}, Counting(250, 0)})});
  fits.push_back(Answer{0x00, Cat({{1}, Counting(100, 0)})});
  r.server().ScriptAnswer(fits);
  w = RunInventory18000(adr, 1, port);
  EXPECT_EQ(w.result, RESULT_OK);
  EXPECT_EQ(w.card_num, 20);
  EXPECT_EQ(w.data_len, 19 * 250 + 100);

  // No answer: nothing written, and no inventory left running.
  r.server().InjectFault({Fault::Kind::NoAnswer});
  w = RunInventory18000(adr, 1, port);
  EXPECT_EQ(w.result, RESULT_COMM_ERROR);
  EXPECT_TRUE(w.untouched);
  EXPECT_FALSE(r.Buffers().answer_limit_ms);
}

TEST_F(Inventory18000Serial, JoinsTheEmulatedTagsRecords) {
  std::vector<vorlex::sim::Iso18000Tag> tags;
  {
    std::lock_guard lock(r.reader().mutex());
    tags = r.reader().family_as<vorlex::sim::Iso18000Family>(Mode::Iso18000_3M3)->tags();
  }
  ASSERT_EQ(tags.size(), 2u);
  auto record = [](const vorlex::sim::Iso18000Tag& t, bool memory) {
    Bytes b = Cat({{static_cast<uint8_t>(t.epc.size())}, t.epc});
    if (memory) b = Cat({b, {static_cast<uint8_t>(t.memory.size())}, t.memory});
    return b;
  };
  Walked w = RunInventory18000(adr, 0x01, port);
  EXPECT_EQ(w.result, RESULT_OK);
  EXPECT_EQ(w.card_num, 2);
  EXPECT_EQ(Hex(w.data), Hex(Cat({record(tags[0], false), record(tags[1], false)})));

  // With memory the second record is longer than a frame: it comes in two, joined again.
  ASSERT_GT(record(tags[1], true).size(), vorlex::sim::Iso18000Family::kFrameData);
  w = RunInventory18000(adr, 0x02, port);
  EXPECT_EQ(w.result, RESULT_OK);
  EXPECT_EQ(w.card_num, 2);
  EXPECT_EQ(Hex(w.data), Hex(Cat({record(tags[0], true), record(tags[1], true)})));

  w = RunInventory18000(adr, 0x07, port);
  EXPECT_EQ(w.result, 0x02) << "an inventory command the reader does not know";
  EXPECT_EQ(w.data_len, 0);
}

// The walk itself, on sequences no reader answer would complete.
TEST(FrameWalk, StopsAtWhatCannotBeWalked) {
  // A frame takes its length byte plus 1. The second case says 6, so it needs 7 bytes and has 5.
  // In the third, 7 good bytes are followed by a frame of length 1, which has an address and no
  // status. In the fourth, length 2 is enough for status 0x05, and the frame after it is not read.
  // The last case reports 2 tags over a single data byte: the count is taken as sent.
  struct Case {
    const char* name;
    Bytes seq;
    int result, data_len, card_num;
  } cases[] = {
      {"empty", {}, RESULT_BAD_RESPONSE, 0, 0},
      {"a frame running past the end", {0x06, 0, 0x00, 1, 0xAA}, RESULT_BAD_RESPONSE, 0, 0},
      {"after a good frame, one without a status byte",
       {0x06, 0, 0x22, 1, 0xAA, 0, 0, 0x01, 0},
       RESULT_BAD_RESPONSE,
       1,
       1},
      {"a short frame with a final status ends the walk",
       {0x02, 0, 0x05, 0x06, 0, 0x00, 1, 0xAA, 0, 0},
       0x05,
       0,
       0},
      {"the CRC is not tested", {0x06, 0, 0x00, 2, 0xAA, 0x12, 0x34}, 0x00, 1, 2},
  };
  for (const Case& c : cases) {
    uint8_t joined[16];
    const auto w = vorlex::iso15693::WalkInventoryFrames(c.seq.data(), static_cast<int>(c.seq.size()), joined,
                                                         sizeof joined);
    EXPECT_EQ(w.result, c.result) << c.name;
    EXPECT_EQ(w.data_len, c.data_len) << c.name;
    EXPECT_EQ(w.card_num, c.card_num) << c.name;
  }
  // Never more than the capacity, whatever the frames say.
  const Bytes big = Cat({{0x0D, 0, 0x00, 1}, Counting(8, 0), {0, 0}});
  // The frame is well formed and carries 8 data bytes, twice what this buffer takes.
  uint8_t small[4];
  EXPECT_EQ(vorlex::iso15693::WalkInventoryFrames(big.data(), static_cast<int>(big.size()), small, 4).result,
            RESULT_BAD_RESPONSE);
}

}  // namespace
