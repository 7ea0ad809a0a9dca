// SRI512 and SRI4K cards: the exact request frames, what each answer writes, and the card models
// end to end: the slot anticollision over two cards, blocks written and read back, the special
// blocks, and the ways out of a selection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "iso14443b/family.h"
#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::test::Frame;
using vorlex::test::Hex;

constexpr int kSriError = 0x11;
// The emulated reader's codes after status 0x11.
constexpr unsigned char kNoAnswer = 0x01, kCollision = 0x02, kNoSuchBlock = 0x03;

const char* const kUid512 = "11 12 13 14 15 1B 02 D0";
const char* const kUid4k = "21 22 23 24 25 07 02 D0";

std::shared_ptr<vorlex::sim::Reader> TwoCards() {
  return vorlex::sim::BuildReader({{"cards",
                                    {{{"kind", "sri512"}, {"uid", kUid512}, {"locked", {9}}},
                                     {{"kind", "sri4k"},
                                      {"uid", kUid4k},
                                      {"blocks",
                                       "01 02 03 04 FF FF FF FF FF FF FF FF FF FF FF FF "
                                       "FF FF FF FF 10 00 00 00 FF FF FF FF"}}}}});
}

class Sri : public vorlex::test::ReaderInMode {
 protected:
  Sri() : ReaderInMode(22, ChangeTo14443B, TwoCards()) {}
  std::string Read(int block) {
    unsigned char data[4];
    const int result = SRI512_4K_ReadBlock(&adr, block, data, &err, port);
    return result == RESULT_OK ? Hex(Bytes(data, data + 4)) : "result " + std::to_string(result);
  }

  // The slot anticollision as an application runs it: initiate, then rounds of the 16-slot call
  // and the slot markers; each chip ID heard alone is selected (which takes the card out of the
  // next rounds) and asked for its UID. Two cards that drew the same chip ID both answer the
  // select, collide on the UID and are sent back to the inventory. Ends after a round in which
  // nothing answered. UID -> chip ID.
  std::map<std::string, unsigned char> FindAll() {
    std::map<std::string, unsigned char> found;
    unsigned char id = 0;
    SRI512_4K_Initiate(&adr, &id, &err, port);
    for (int round = 0; round < 64; ++round) {
      std::vector<unsigned char> heard;
      bool collided = false;
      for (int slot = 0; slot < 16; ++slot) {
        const int result = slot == 0 ? SRI512_4K_PCall16(&adr, &id, &err, port)
                                     : SRI512_4K_SlotMarker(&adr, slot, &id, &err, port);
        if (result == RESULT_OK) heard.push_back(id);
        collided = collided || (result == kSriError && err == kCollision);
      }
      if (heard.empty() && !collided) break;
      for (unsigned char chip : heard) {
        unsigned char uid[8];
        if (SRI512_4K_Select(&adr, &chip, &err, port) != RESULT_OK) continue;
        if (SRI512_4K_GetUID(&adr, uid, &err, port) == RESULT_OK)
          found[Hex(Bytes(uid, uid + 8))] = chip;
        else
          SRI512_4K_ResetToInventory(&adr, port);
      }
    }
    return found;
  }

  unsigned char err = 0xEE;
};

TEST_F(Sri, EveryCommandSendsItsFrame) {
  unsigned char id = 0x3C, data[4] = {0xDE, 0xAD, 0xBE, 0xEF}, uid[8];
  struct Case {
    const char* name;
    std::function<int()> call;
    Bytes frame;
  } cases[] = {
      {"Initiate", [&] { return SRI512_4K_Initiate(&adr, &id, &err, port); }, Frame({0x05, adr, 0x01, 0x11})},
      {"Select",
       [&] {
         id = 0x3C;
         return SRI512_4K_Select(&adr, &id, &err, port);
       },
       Frame({0x06, adr, 0x02, 0x11, 0x3C})},
      {"Completion", [&] { return SRI512_4K_Completion(&adr, port); }, Frame({0x05, adr, 0x03, 0x11})},
      {"ReadBlock 7", [&] { return SRI512_4K_ReadBlock(&adr, 0x107, data, &err, port); },
       Frame({0x06, adr, 0x04, 0x11, 0x07})},
      {"WriteBlock", [&] { return SRI512_4K_WriteBlock(&adr, 9, data, port); },
       Frame({0x0A, adr, 0x05, 0x11, 0x09, 0xDE, 0xAD, 0xBE, 0xEF})},
      {"GetUID", [&] { return SRI512_4K_GetUID(&adr, uid, &err, port); }, Frame({0x05, adr, 0x08, 0x11})},
      {"ResetToInventory", [&] { return SRI512_4K_ResetToInventory(&adr, port); },
       Frame({0x05, adr, 0x09, 0x11})},
      {"PCall16", [&] { return SRI512_4K_PCall16(&adr, &id, &err, port); }, Frame({0x05, adr, 0x0A, 0x11})},
      {"SlotMarker", [&] { return SRI512_4K_SlotMarker(&adr, 0x0D, &id, &err, port); },
       Frame({0x06, adr, 0x0B, 0x11, 0x0D})},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(Sent(), Hex(c.frame)) << c.name;
  }
  EXPECT_EQ(cases[3].frame.size(), 7u);
}

TEST_F(Sri, AnswersWriteExactlyTheirBytes) {
  // Select reads the chip ID, then takes the one answered.
  unsigned char id = 0x3C;
  r.server().ScriptAnswer({Answer{0x00, {0x3C}}});
  EXPECT_EQ(SRI512_4K_Select(&adr, &id, &err, port), RESULT_OK);
  EXPECT_EQ(id, 0x3C);
  EXPECT_EQ(Sent(), Hex(Frame({0x06, adr, 0x02, 0x11, 0x3C})));
  r.server().ScriptAnswer({Answer{0x00, {0x47}}});
  EXPECT_EQ(SRI512_4K_Select(&adr, &id, &err, port), RESULT_OK);
  EXPECT_EQ(id, 0x47);
  r.server().InjectFault({Fault::Kind::BadCrc});
  EXPECT_EQ(SRI512_4K_Select(&adr, &id, &err, port), RESULT_CRC_ERROR);
  EXPECT_EQ(id, 0x47) << "a failed select keeps the caller's chip ID";
  r.server().ScriptAnswer({Answer{kSriError, {0x21}}});
  EXPECT_EQ(SRI512_4K_Select(&adr, &id, &err, port), kSriError);
  EXPECT_EQ(id, 0x47);
  EXPECT_EQ(err, 0x21);

  // The UID is exactly 8 bytes, whatever else the answer holds.
  unsigned char uid[10];
  std::memset(uid, 0xEE, sizeof uid);
  r.server().ScriptAnswer({Answer{0x00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}});
  ASSERT_EQ(SRI512_4K_GetUID(&adr, uid, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(uid, uid + 10)), "01 02 03 04 05 06 07 08 EE EE");

  // A write answered with a card error: the status, and no code handed anywhere.
  unsigned char data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
  err = 0xEE;
  r.server().ScriptAnswer({Answer{kSriError, {0x04}}});
  EXPECT_EQ(SRI512_4K_WriteBlock(&adr, 7, data, port), kSriError);
  EXPECT_EQ(Hex(Bytes(data, data + 4)), "A1 A2 A3 A4");
  EXPECT_EQ(err, 0xEE);

  // A read answered with a card error: the code, and no data.
  r.server().ScriptAnswer({Answer{kSriError, {0x03}}});
  EXPECT_EQ(SRI512_4K_ReadBlock(&adr, 7, data, &err, port), kSriError);
  EXPECT_EQ(err, 0x03);
  EXPECT_EQ(Hex(Bytes(data, data + 4)), "A1 A2 A3 A4");
}

// A success answer without the bytes a command hands back writes nothing: otherwise the CRC and
// whatever an earlier answer left in the receive buffer would pass for the card's data.
TEST_F(Sri, ASuccessTooShortForItsDataWritesNothing) {
  unsigned char id = 0x3C, data[4], uid[8];
  struct Case {
    const char* name;
    Bytes payload;
    std::function<int()> call;
  } cases[] = {
      {"Initiate", {}, [&] { return SRI512_4K_Initiate(&adr, &id, &err, port); }},
      {"Select", {}, [&] { return SRI512_4K_Select(&adr, &id, &err, port); }},
      {"PCall16", {}, [&] { return SRI512_4K_PCall16(&adr, &id, &err, port); }},
      {"SlotMarker", {}, [&] { return SRI512_4K_SlotMarker(&adr, 3, &id, &err, port); }},
      {"ReadBlock, 3 of 4 bytes", {1, 2, 3}, [&] { return SRI512_4K_ReadBlock(&adr, 7, data, &err, port); }},
      {"GetUID, 7 of 8 bytes",
       {1, 2, 3, 4, 5, 6, 7},
       [&] { return SRI512_4K_GetUID(&adr, uid, &err, port); }},
  };
  for (const Case& c : cases) {
    // A full answer first, so that its bytes lie in the receive buffer.
    r.server().ScriptAnswer({Answer{0x00, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58}}});
    ASSERT_EQ(SRI512_4K_GetUID(&adr, uid, &err, port), RESULT_OK) << c.name;
    id = 0x3C;
    err = 0xEE;
    std::memset(data, 0xEE, sizeof data);
    std::memset(uid, 0xEE, sizeof uid);
    r.server().ScriptAnswer({Answer{0x00, c.payload}});
    EXPECT_EQ(c.call(), RESULT_BAD_RESPONSE) << c.name;
    EXPECT_EQ(id, 0x3C) << c.name;
    EXPECT_EQ(err, 0xEE) << c.name;
    EXPECT_EQ(Hex(Bytes(data, data + 4)) + " " + Hex(Bytes(uid, uid + 8)),
              "EE EE EE EE EE EE EE EE EE EE EE EE")
        << c.name;
  }
}

TEST_F(Sri, NullBuffersAreRefusedUnsent) {
  unsigned char id = 0;
  EXPECT_EQ(SRI512_4K_Select(&adr, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(SRI512_4K_WriteBlock(&adr, 7, nullptr, port), RESULT_BAD_PARAM);
  EXPECT_EQ(SRI512_4K_ReadBlock(&adr, 7, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(SRI512_4K_GetUID(&adr, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(SRI512_4K_PCall16(&adr, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(r.TakeRequests().size(), 0u);
  // The two cards collide unless they drew the same chip ID (1 in 256): initiate again then.
  int initiated = RESULT_OK;
  for (int i = 0; i < 8 && initiated == RESULT_OK; ++i)
    initiated = SRI512_4K_Initiate(&adr, &id, nullptr, port);
  EXPECT_EQ(initiated, kSriError) << "ErrorCode may be null";
}

TEST_F(Sri, SlotAnticollisionFindsBothCards) {
  const auto found = FindAll();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.count(kUid512), 1u);
  EXPECT_EQ(found.count(kUid4k), 1u);

  // Each is reached again by its chip ID, the other parked meanwhile.
  for (const auto& [uid, chip] : found) {
    unsigned char id = chip, got[8];
    ASSERT_EQ(SRI512_4K_Select(&adr, &id, &err, port), RESULT_OK);
    ASSERT_EQ(SRI512_4K_GetUID(&adr, got, &err, port), RESULT_OK);
    EXPECT_EQ(Hex(Bytes(got, got + 8)), uid);
  }
}

TEST_F(Sri, BlocksAreWrittenAndReadBack) {
  auto found = FindAll();
  ASSERT_EQ(found.size(), 2u);
  unsigned char id512 = found[kUid512], id4k = found[kUid4k];
  ASSERT_EQ(SRI512_4K_Select(&adr, &id4k, &err, port), RESULT_OK);
  EXPECT_EQ(Read(0), "01 02 03 04");
  EXPECT_EQ(Read(127), "FF FF FF FF") << "SRI4K: 128 blocks";

  ASSERT_EQ(SRI512_4K_Select(&adr, &id512, &err, port), RESULT_OK);
  struct Case {
    int block;
    Bytes data;
    int result;
    std::string after;
  } cases[] = {
      {7, {0x12, 0x34, 0x56, 0x78}, RESULT_OK, "12 34 56 78"},
      {15, {0xCA, 0xFE, 0x00, 0x01}, RESULT_OK, "CA FE 00 01"},
      {9, {0x00, 0x00, 0x00, 0x00}, kSriError, "FF FF FF FF"},  // write-protected
      {2, {0x0F, 0xF0, 0xFF, 0x00}, RESULT_OK, "0F F0 FF 00"},  // one-time bits: only cleared
      {2, {0xFF, 0xFF, 0x0F, 0xFF}, RESULT_OK, "0F F0 0F 00"},
      {5, {0x00, 0x01, 0x00, 0x00}, RESULT_OK, "00 01 00 00"},  // counter counts down
      {5, {0x01, 0x01, 0x00, 0x00}, kSriError, "00 01 00 00"},  // but never up
  };
  for (const Case& c : cases) {
    Bytes data = c.data;
    EXPECT_EQ(SRI512_4K_WriteBlock(&adr, c.block, data.data(), port), c.result) << "block " << c.block;
    EXPECT_EQ(Read(c.block), c.after) << "block " << c.block;
  }
  EXPECT_EQ(Read(16), "result 17") << "SRI512: 16 blocks";
  EXPECT_EQ(err, kNoSuchBlock);

  // The other card's memory is its own.
  ASSERT_EQ(SRI512_4K_Select(&adr, &id4k, &err, port), RESULT_OK);
  EXPECT_EQ(Read(7), "FF FF FF FF");
  EXPECT_EQ(Read(5), "10 00 00 00");
  {
    std::lock_guard lock(r.reader().mutex());
    auto& card = vorlex::sim::Iso14443B(r.reader()).sri_cards()[0];
    EXPECT_EQ(Hex(Bytes(card.block(7).begin(), card.block(7).end())), "12 34 56 78");
  }
}

TEST_F(Sri, CompletionAndResetToInventoryEndASelection) {
  auto found = FindAll();
  ASSERT_EQ(found.size(), 2u);
  unsigned char id512 = found[kUid512], id4k = found[kUid4k], id = 0;

  ASSERT_EQ(SRI512_4K_Select(&adr, &id512, &err, port), RESULT_OK);
  ASSERT_EQ(SRI512_4K_Completion(&adr, port), RESULT_OK);
  EXPECT_EQ(SRI512_4K_Select(&adr, &id512, &err, port), kSriError) << "deactivated until the field is reset";
  EXPECT_EQ(err, kNoAnswer);
  EXPECT_EQ(Read(7), "result 17") << "nothing selected";

  ASSERT_EQ(SRI512_4K_Select(&adr, &id4k, &err, port), RESULT_OK);
  ASSERT_EQ(SRI512_4K_ResetToInventory(&adr, port), RESULT_OK);
  ASSERT_EQ(SRI512_4K_SlotMarker(&adr, id4k & 0x0F, &id, &err, port), RESULT_OK) << "back in the inventory";
  EXPECT_EQ(id, id4k);
  EXPECT_EQ(SRI512_4K_Completion(&adr, port), kSriError) << "nothing selected";

  // A new field brings the deactivated card back.
  ASSERT_EQ(ChangeTo14443B(&adr, port), RESULT_OK);
  EXPECT_EQ(FindAll().size(), 2u);
}

}  // namespace
