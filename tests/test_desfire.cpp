// DESFire: the blocks each command builds (byte orders, presets, continuations, cryptograms) and
// what it makes of the card's answers, with the answers scripted where the case needs them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activated_card.h"
#include "desfire/card_session.h"
#include "desfire/cipher.h"
#include "desfire/crc_a.h"
#include "desfire/desfire_card.h"
#include "iso14443_4/protocol_state.h"
#include "link/state.h"

namespace {

using vorlex::desfire::SessionOf;
using vorlex::iso14443_4::ProtocolOf;
using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
using vorlex::test::Counting;
using vorlex::test::Hex;
namespace card = vorlex::sim::desfire;

TEST(GetCRC_A, KnownCheckValues) {
  struct Case {
    Bytes data;
    const char* crc;
  } cases[] = {
      {{0x00, 0x00}, "A0 1E"}, {{0x00}, "FE 51"}, {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, "05 BF"}};
  for (Case& c : cases) {
    Bytes buf = c.data;
    buf.resize(c.data.size() + 2);
    vorlex::desfire::GetCRC_A(buf.data(), static_cast<int>(c.data.size()));
    EXPECT_EQ(Hex(Bytes(buf.end() - 2, buf.end())), c.crc) << Hex(c.data);
  }
}

// Non-weak keys: a real card tells enciphering and deciphering apart under them.
const card::Key kTwoKey = {0x3C, 0x19, 0xA7, 0x52, 0xE8, 0x0D, 0x6B, 0x94,
                           0x71, 0xC4, 0x2F, 0x8A, 0x05, 0xDE, 0x63, 0xB9};
const card::Key kSingle = {0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB,
                           0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB};

class DesfireBlocks : public ::testing::Test {
 protected:
  // The connection's frames and sessions inside the library.
  vorlex::link::Context& Buffers() { return field.r.Buffers(); }
  void SetUp() override { ASSERT_EQ(field.Activate(), 0x20); }

  void StartProtocol() {
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(&adr(), 0, ats, &error, port()), RESULT_OK);
    ASSERT_EQ(Desfire_Pps(&adr(), 0, 0, ats, &error, port()), RESULT_OK);
    field.Sent();
  }
  // The next exchanges are answered with these card blocks (reader status 0) instead of the card.
  void Script(std::vector<Bytes> blocks) {
    for (Bytes& b : blocks) field.r.server().ScriptAnswer({Answer{0x00, std::move(b)}});
  }
  static Bytes CardBlock(uint8_t status, Bytes data = {}, uint8_t pcb = 0x0A) {
    Bytes b{pcb, 0x00, status};
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }

  unsigned char& adr() { return field.r.adr; }
  int port() { return field.r.port(); }

  ActivatedCard field{
      51, std::make_shared<card::DesfireCard>(Bytes{0x04, 0x5D, 0x21, 0x8A, 0x3C, 0x29, 0x80}, kTwoKey)};
  unsigned char error = 0x77;
};

TEST_F(DesfireBlocks, RatsAndPps) {
  unsigned char ats[256] = {};
  EXPECT_EQ(Desfire_Rats(&adr(), 1, ats, &error, port()), RESULT_OK);
  auto sent = field.Last();
  EXPECT_EQ(Hex(sent.block), "E0 51");
  EXPECT_EQ(sent.resp_len, 6);
  EXPECT_EQ(Hex(Bytes(ats, ats + 6)), "06 75 77 81 02 80");

  ProtocolOf(Buffers()).BlockPcb = 0x0A;
  EXPECT_EQ(Desfire_Pps(&adr(), 1, 0x00, ats, &error, port()), RESULT_OK);
  sent = field.Last();
  EXPECT_EQ(Hex(sent.block), "D1 11 00");
  EXPECT_EQ(sent.resp_len, 1);
  EXPECT_EQ(ats[0], 0xD1) << "the card confirms";
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0B) << "the next native block is block 0";

  // A CID beyond the low nibble would turn the block into another one.
  EXPECT_EQ(Desfire_Rats(&adr(), 0x10, ats, &error, port()), RESULT_BAD_PARAM);
  EXPECT_EQ(Desfire_Pps(&adr(), 0x20, 0, ats, &error, port()), RESULT_BAD_PARAM);
  EXPECT_EQ(Desfire_Rats(&adr(), 0, nullptr, &error, port()), RESULT_BAD_PARAM);
  ProtocolOf(Buffers()).BlockPcb = 0x0A;
  EXPECT_EQ(Desfire_Pps(&adr(), 0, 0, nullptr, &error, port()), RESULT_BAD_PARAM);
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0A) << "a refused PPS leaves the numbering";
  EXPECT_TRUE(field.Sent().empty());
}

TEST_F(DesfireBlocks, EachCommandBuildsItsBlock) {
  unsigned char ar[2] = {0x12, 0x34}, size[3] = {0x00, 0x00, 0x20}, rec[3] = {0x00, 0x00, 0x10},
                max[3] = {0x00, 0x00, 0x05};
  unsigned char lower[4] = {0, 0, 0, 0}, upper[4] = {0x00, 0x00, 0x03, 0xE8},
                value[4] = {0x00, 0x00, 0x00, 0x64};
  unsigned char offset[3] = {0x00, 0x00, 0x10}, length[3] = {0x00, 0x00, 0x20},
                rlength[3] = {0x00, 0x00, 0x20}, len4[3] = {0x00, 0x00, 0x04}, none[3] = {0, 0, 0},
                aid[3] = {0x01, 0x02, 0x03}, data[256] = {0xD0, 0xD1, 0xD2, 0xD3};
  unsigned char out[512], n1 = 0, n2 = 0;
  int amount = 100;
  const int cid = 3;
  unsigned char* a = &adr();
  const int p = port();
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* block;  // after the control byte and CID
    int preset;
  } cases[] = {
      {"CreateStdDataFile", [&] { return Desfire_CreateStdDataFile(a, cid, 1, 0, ar, size, &error, p); },
       "CD 01 00 34 12 20 00 00", 3},
      {"CreateBackupDataFile",
       [&] { return Desfire_CreateBackupDataFile(a, cid, 1, 0, ar, size, &error, p); },
       "CB 01 00 34 12 20 00 00", 3},
      {"CreateValueFile",
       [&] { return Desfire_CreateValueFile(a, cid, 1, 0, ar, lower, upper, value, 1, &error, p); },
       "CC 01 00 34 12 00 00 00 00 E8 03 00 00 64 00 00 00 01", 3},
      {"CreateLinearRecordDataFile",
       [&] { return Desfire_CreateLinearRecordDataFile(a, cid, 1, 0, ar, rec, max, &error, p); },
       "C1 01 00 34 12 10 00 00 05 00 00", 3},
      {"CreateCyclicRecordDataFile",
       [&] { return Desfire_CreateCyclicRecordDataFile(a, cid, 1, 0, ar, rec, max, &error, p); },
       "C0 01 00 34 12 10 00 00 05 00 00", 3},
      {"DeleteFile", [&] { return Desfire_DeleteFile(a, cid, 3, &error, p); }, "DF 03", 3},
      {"GetFileIDs", [&] { return Desfire_GetFileIDs(a, cid, out, &n1, &error, p); }, "6F", 3},
      {"GetFileSettings", [&] { return Desfire_GetFileSettings(a, cid, 2, out, &n1, &error, p); }, "F5 02",
       4},
      {"ReadData", [&] { return Desfire_ReadData(a, cid, 1, offset, length, out, &error, p); },
       "BD 01 10 00 00 20 00 00", 3},
      {"ReadRecord", [&] { return Desfire_ReadRecord(a, cid, 1, offset, rlength, out, &error, p); },
       "BB 01 10 00 00 20 00 00", 3},
      {"WriteData", [&] { return Desfire_WriteData(a, cid, 1, offset, len4, data, &error, p); },
       "3D 01 10 00 00 04 00 00 D0 D1 D2 D3", 3},
      {"WriteRecord", [&] { return Desfire_WriteRecord(a, cid, 1, offset, len4, data, &error, p); },
       "3B 01 10 00 00 04 00 00 D0 D1 D2 D3", 3},
      {"WriteData, no data", [&] { return Desfire_WriteData(a, cid, 1, offset, none, data, &error, p); },
       "3D 01 10 00 00 00 00 00", 3},
      {"GetValue", [&] { return Desfire_GetValue(a, cid, 1, out, &n1, &error, p); }, "6C 01", 3},
      {"Credit", [&] { return Desfire_Credit(a, cid, 1, &amount, &error, p); }, "0C 01 64 00 00 00", 3},
      {"Debit", [&] { return Desfire_Debit(a, cid, 1, &amount, &error, p); }, "DC 01 64 00 00 00", 3},
      {"LitmitedCredit", [&] { return Desfire_LitmitedCredit(a, cid, 1, &amount, &error, p); },
       "1C 01 64 00 00 00", 3},
      {"ClearRecordFile", [&] { return Desfire_ClearRecordFile(a, cid, 1, &error, p); }, "EB 01", 3},
      {"CommitTransaction", [&] { return Desfire_CommitTransaction(a, cid, &error, p); }, "C7", 3},
      {"AbortTransaction", [&] { return Desfire_AbortTransaction(a, cid, &error, p); }, "A7", 3},
      {"GetKeySettings", [&] { return Desfire_GetKeySettings(a, cid, &n1, &n2, &error, p); }, "45", 5},
      {"GetKeyVersion", [&] { return Desfire_GetKeyVersion(a, cid, 1, &n1, &error, p); }, "64 01", 4},
      {"CreateApplication", [&] { return Desfire_CreateApplication(a, cid, aid, 0x0F, 2, &error, p); },
       "CA 01 02 03 0F 02", 3},
      {"DeleteApplication", [&] { return Desfire_DeleteApplication(a, cid, aid, &error, p); }, "DA 01 02 03",
       3},
      {"SelectApplication", [&] { return Desfire_SelectApplication(a, cid, aid, &error, p); }, "5A 01 02 03",
       3},
      {"GetApplicationIDs", [&] { return Desfire_GetApplicationIDs(a, cid, out, &n1, &error, p); }, "6A", 3},
      {"GetVersion", [&] { return Desfire_GetVersion(a, cid, out, &error, p); }, "60", 10},
      {"FormatPICC", [&] { return Desfire_FormatPICC(a, cid, &error, p); }, "FC", 3},
  };
  for (const Case& c : cases) {
    ProtocolOf(Buffers()).BlockPcb = 0x0B;
    Script({CardBlock(0x00, Bytes(4, 0x00))});
    EXPECT_EQ(c.call(), RESULT_OK) << c.name;
    const auto sent = field.Last();
    EXPECT_EQ(Hex(sent.block), "0A 03 " + std::string(c.block)) << c.name;
    EXPECT_EQ(sent.resp_len, c.preset) << c.name;
  }
  EXPECT_EQ(Hex(Bytes(length, length + 3)), "00 00 04") << "the count of data bytes written back";
  EXPECT_EQ(Hex(Bytes(rlength, rlength + 3)), "00 00 04") << "for records too";
}

TEST_F(DesfireBlocks, SessionCryptogramsRecoverToTheirPlainBlocks) {
  unsigned char ar[2] = {0x12, 0x34}, old_key[16], new_key[16];
  std::memcpy(new_key, kSingle.data(), 16);
  std::memset(old_key, 0xA5, 16);
  const uint16_t new_crc = card::CrcA(new_key, 16);
  const std::string crc_new = Hex({static_cast<uint8_t>(new_crc & 0xFF), static_cast<uint8_t>(new_crc >> 8)});
  const std::string new_hex = Hex(Bytes(new_key, new_key + 16));
  struct Case {
    const char* name;
    std::function<int()> call;
    size_t head;  // control byte, CID, command (and a number) before the cryptogram
    std::string plain;
  } cases[] = {
      {"ChangeKeySettings", [&] { return Desfire_ChangeKeySettings(&adr(), 0, 0x0F, &error, port()); }, 3,
       "0F 09 A9 00 00 00 00 00"},
      {"ChangeFileSettings",
       [&] { return Desfire_ChangeFileSettings(&adr(), 0, 2, 0x00, ar, &error, port()); }, 4,
       "00 12 34 92 74 00 00 00"},
      {"ChangeKey 0, plain",
       [&] { return Desfire_ChangeKey(&adr(), 0, 0, old_key, new_key, &error, port()); }, 4,
       new_hex + " " + crc_new + " 00 00 00 00 00 00"},
      {"ChangeKey 0E, plain",
       [&] { return Desfire_ChangeKey(&adr(), 0, 0x0E, old_key, new_key, &error, port()); }, 4,
       new_hex + " " + crc_new + " 00 00 00 00 00 00"},
      {"ChangeKey 1, XOR of equal keys",
       [&] { return Desfire_ChangeKey(&adr(), 0, 1, new_key, new_key, &error, port()); }, 4,
       Hex(Bytes(16, 0)) + " 37 49 " + crc_new + " 00 00 00 00"},
  };
  for (const card::Key& session : {kTwoKey, kSingle}) {
    std::memcpy(SessionOf(port()).legacy_key, session.data(), 16);
    for (const Case& c : cases) {
      Script({CardBlock(0x00)});
      EXPECT_EQ(c.call(), RESULT_OK) << c.name;
      const Bytes block = field.Last().block;
      ASSERT_GE(block.size(), c.head + 8) << c.name;
      // The card recovers what the host sends by enciphering.
      const Bytes plain = card::Recover(session, block.data() + c.head, block.size() - c.head);
      EXPECT_EQ(Hex(plain), c.plain) << c.name
                                     << (session == kSingle ? ", single DES" : ", two-key Triple DES");
    }
  }
  EXPECT_EQ(Desfire_ChangeKey(&adr(), 0, 1, nullptr, new_key, &error, port()), RESULT_BAD_PARAM)
      << "the XOR form needs the old key";
}

TEST_F(DesfireBlocks, AnswersThatCannotBeUsed) {
  unsigned char settings = 0x77, count = 0x77, version = 0x77;
  auto get_settings = [&] { return Desfire_GetKeySettings(&adr(), 0, &settings, &count, &error, port()); };
  struct Case {
    const char* name;
    Answer answer;
    int result;
    int error_code;
  } cases[] = {
      {"no status byte", Answer{0x00, {0x0A, 0x00}}, RESULT_BAD_RESPONSE, 0},
      {"no answer byte at all", Answer{0x00, {}}, RESULT_BAD_RESPONSE, 0},
      {"longer than 100 bytes", Answer{0x00, CardBlock(0x00, Bytes(98, 1))}, RESULT_BAD_RESPONSE, 0},
      {"status 0 without the data", Answer{0x00, CardBlock(0x00, {0x0F})}, RESULT_BAD_RESPONSE, 0},
      {"the card stayed silent", Answer{0x10, {0x01}}, 0x10, 0x01},
      {"another reader status", Answer{0x05, {}}, 0x05, 0},
      {"a card status", Answer{0x00, CardBlock(0x9D)}, 0x9D, 0x77},
  };
  for (const Case& c : cases) {
    error = 0x77;
    field.r.server().ScriptAnswer({c.answer});
    EXPECT_EQ(get_settings(), c.result) << c.name;
    EXPECT_EQ(error, c.error_code) << c.name;
    EXPECT_EQ(settings, 0x77) << c.name;
    EXPECT_EQ(count, 0x77) << c.name;
  }
  Script({CardBlock(0x00)});
  EXPECT_EQ(Desfire_GetKeyVersion(&adr(), 0, 0, &version, &error, port()), RESULT_BAD_RESPONSE);
  EXPECT_EQ(version, 0x77);
  Script({CardBlock(0xAF, {1, 2, 3})});
  EXPECT_EQ(Desfire_GetFileSettings(&adr(), 0, 1, &settings, &count, &error, port()), 0xAF) << "not followed";
  EXPECT_EQ(count, 0x77);
}

TEST_F(DesfireBlocks, GetApplicationIDsGathersAtMostTwoFrames) {
  struct Case {
    const char* name;
    std::vector<Bytes> answers;
    int result;
    size_t bytes;  // written to AIDList (0xFF: nothing written)
    int count;
  } cases[] = {
      {"one frame, 6 bytes", {CardBlock(0x00, Counting(6))}, 0, 6, 2},
      {"one frame, 7 bytes", {CardBlock(0x00, Counting(7))}, 0, 7, 2},
      {"57 then 9", {CardBlock(0xAF, Counting(57)), CardBlock(0x00, Counting(9, 57))}, 0, 66, 22},
      {"57 then more again", {CardBlock(0xAF, Counting(57)), CardBlock(0xAF, Counting(9, 57))}, 0xAF, 57, 19},
      {"57 then 57: over 100",
       {CardBlock(0xAF, Counting(57)), CardBlock(0x00, Counting(57, 57))},
       RESULT_BAD_RESPONSE,
       0xFF,
       0x77},
      {"a card status", {CardBlock(0xAE)}, 0xAE, 0xFF, 0x77},
  };
  for (const Case& c : cases) {
    unsigned char list[256], count = 0x77;
    std::memset(list, 0xEE, sizeof list);
    Script(c.answers);
    EXPECT_EQ(Desfire_GetApplicationIDs(&adr(), 0, list, &count, &error, port()), c.result) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    const auto sent = field.Sent();
    EXPECT_EQ(sent.size(), c.answers.size()) << c.name;
    if (sent.size() == 2) {
      EXPECT_EQ(Hex(Bytes(sent[1].block.begin() + 1, sent[1].block.end())), "00 AF") << c.name;
    }
    if (c.bytes == 0xFF) {
      EXPECT_EQ(list[0], 0xEE) << c.name;
    } else {
      EXPECT_EQ(Hex(Bytes(list, list + c.bytes)), Hex(Counting(c.bytes))) << c.name;
      EXPECT_EQ(list[c.bytes], 0xEE) << c.name;
    }
  }
}

TEST_F(DesfireBlocks, ReadsFollowOneContinuation) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    int result;
    size_t in_data;
    const char* length;
  } cases[] = {
      {"one frame", {Answer{0, CardBlock(0x00, Counting(32))}}, 0, 32, "00 00 20"},
      {"59 then 41",
       {Answer{0, CardBlock(0xAF, Counting(59))}, Answer{0, CardBlock(0x00, Counting(41, 59), 0x0B)}},
       0,
       100,
       "00 00 64"},
      {"59 then more again",
       {Answer{0, CardBlock(0xAF, Counting(59))}, Answer{0, CardBlock(0xAF, Counting(41, 59))}},
       0xAF,
       59,
       "00 00 64"},
      {"59 then a failed exchange",
       {Answer{0, CardBlock(0xAF, Counting(59))}, Answer{0x10, {0x01}}},
       0x10,
       59,
       "00 00 64"},
      {"a card status", {Answer{0, CardBlock(0xBE)}}, 0xBE, 0, "00 00 64"},
  };
  for (auto read : {Desfire_ReadData, Desfire_ReadRecord}) {
    for (const Case& c : cases) {
      unsigned char offset[3] = {0, 0, 0}, length[3] = {0x00, 0x00, 0x64}, data[256];
      std::memset(data, 0xEE, sizeof data);
      for (const Answer& a : c.answers) field.r.server().ScriptAnswer({a});
      ProtocolOf(Buffers()).BlockPcb = 0x0B;
      EXPECT_EQ(read(&adr(), 0, 1, offset, length, data, &error, port()), c.result) << c.name;
      EXPECT_EQ(Hex(Bytes(length, length + 3)), c.length) << c.name;
      EXPECT_EQ(Hex(Bytes(data, data + c.in_data)), Hex(Counting(c.in_data))) << c.name;
      EXPECT_EQ(data[c.in_data], 0xEE) << c.name;
      const auto sent = field.Sent();
      ASSERT_EQ(sent.size(), c.answers.size()) << c.name;
      if (sent.size() == 2) {
        EXPECT_EQ(Hex(sent[1].block), "0B 00 AF") << c.name;
        EXPECT_EQ(sent[1].resp_len, 3) << c.name;
      }
    }
  }
}

TEST_F(DesfireBlocks, GetVersionReadsUpToThreeFrames) {
  unsigned char version[300];
  Script({CardBlock(0xAF, Counting(7)), CardBlock(0xAF, Counting(7, 7)), CardBlock(0x00, Counting(14, 14))});
  EXPECT_EQ(Desfire_GetVersion(&adr(), 0, version, &error, port()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(version, version + 28)), Hex(Counting(28)));
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].resp_len, 10);
  EXPECT_EQ(sent[1].resp_len, 10);
  EXPECT_EQ(sent[2].resp_len, 1);

  std::memset(version, 0xEE, sizeof version);
  Script({CardBlock(0x1C)});
  EXPECT_EQ(Desfire_GetVersion(&adr(), 0, version, &error, port()), 0x1C);
  EXPECT_EQ(version[0], 0xEE);
}

TEST_F(DesfireBlocks, FormatPiccAnswersTheWaitingTimeRequest) {
  ProtocolOf(Buffers()).BlockPcb = 0x0B;
  Script({Bytes{0xFA, 0x02, 0x01}, CardBlock(0x00)});
  EXPECT_EQ(Desfire_FormatPICC(&adr(), 2, &error, port()), RESULT_OK);
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Hex(sent[0].block), "0A 02 FC");
  EXPECT_EQ(Hex(sent[1].block), "FA 02 01");
  EXPECT_EQ(sent[1].resp_len, 11);
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0A) << "advanced once: the waiting-time answer leaves it";
}

TEST_F(DesfireBlocks, AWriteGoesInOneBlockOf100BytesAtMost) {
  unsigned char offset[3] = {0, 0, 0}, data[128];
  for (int i = 0; i < 128; ++i) data[i] = static_cast<unsigned char>(i);
  unsigned char len90[3] = {0, 0, 90}, len91[3] = {0, 0, 91}, huge[3] = {0x01, 0x00, 0x04};
  EXPECT_EQ(Desfire_WriteData(&adr(), 0, 1, offset, len91, data, &error, port()), RESULT_BAD_PARAM);
  EXPECT_EQ(Desfire_WriteRecord(&adr(), 0, 1, offset, huge, data, &error, port()), RESULT_BAD_PARAM)
      << "the count is all three Length bytes";
  EXPECT_TRUE(field.Sent().empty());

  Script({CardBlock(0x00)});
  EXPECT_EQ(Desfire_WriteData(&adr(), 0, 1, offset, len90, data, &error, port()), RESULT_OK);
  EXPECT_EQ(field.Last().block.size(), 100u);

  // The card wants more: it is told nothing further, and the caller's data stay as they were.
  Script({CardBlock(0xAF, {0x55, 0x66})});
  EXPECT_EQ(Desfire_WriteRecord(&adr(), 0, 1, offset, len90, data, &error, port()), 0xAF);
  EXPECT_EQ(field.Sent().size(), 1u);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0x01);
}

TEST_F(DesfireBlocks, AuthenticationBlocksAndTheCardsProof) {
  const card::Block rnd_b = {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0};
  for (const card::Key& key : {kTwoKey, kSingle}) {
    unsigned char k[16], session[16];
    std::memcpy(k, key.data(), 16);
    std::memcpy(session, SessionOf(port()).legacy_key, 16);
    const card::Block challenge = card::Encipher(key, rnd_b.data());
    ProtocolOf(Buffers()).BlockPcb = 0x0B;
    // A waiting-time request first, then the challenge, then a proof that cannot match.
    Script({Bytes{0xFA, 0x00, 0x01}, CardBlock(0xAF, Bytes(challenge.begin(), challenge.end())),
            CardBlock(0x00, Bytes(8, 0x42), 0x0B)});
    error = 0;
    EXPECT_EQ(Desfire_Authenticate(&adr(), 0, 2, k, &error, port()), RESULT_AUTH_ERROR);
    EXPECT_EQ(error, 0xAE);
    EXPECT_EQ(0, std::memcmp(session, SessionOf(port()).legacy_key, 16)) << "the session key stays";
    char why[128];
    GetLastSystemError(port(), why, sizeof why);
    EXPECT_NE(std::string(why).find("proof did not match"), std::string::npos)
        << "the library's side: " << why;

    const auto sent = field.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Hex(sent[0].block), "0A 00 0A 02");
    EXPECT_EQ(sent[0].resp_len, 11);
    EXPECT_EQ(Hex(sent[1].block), "FA 00 01");
    ASSERT_EQ(sent[2].block.size(), 19u);
    EXPECT_EQ(Hex(Bytes(sent[2].block.begin(), sent[2].block.begin() + 3)), "0B 00 AF");
    EXPECT_EQ(sent[2].resp_len, 11) << "the count of the answer before";
    // What the card recovers: RndA, then its own RndB rotated by one byte. This holds only when the
    // host deciphered the challenge (a card enciphers it) and sent its token deciphered.
    const Bytes token = card::Recover(key, sent[2].block.data() + 3, 16);
    EXPECT_EQ(Hex(Bytes(token.begin() + 8, token.end())), "57 9B DF 24 68 AC E0 13");
  }

  // The card's own 0xAE to the token: the same result, and no reason of the library's.
  unsigned char k[16] = {};
  Script({CardBlock(0xAF, Bytes(8, 0x11)), CardBlock(0xAE, {}, 0x0B)});
  EXPECT_EQ(Desfire_Authenticate(&adr(), 0, 2, k, &error, port()), RESULT_AUTH_ERROR);
  char why[128];
  GetLastSystemError(port(), why, sizeof why);
  EXPECT_STREQ(why, "") << "the card's side";
  field.Sent();

  // A card that refuses to start says why; nothing more is sent.
  Script({CardBlock(0x40)});
  EXPECT_EQ(Desfire_Authenticate(&adr(), 0, 9, k, &error, port()), 0x40);
  EXPECT_EQ(error, 0x40);
  EXPECT_EQ(field.Sent().size(), 1u);
}

// Answers that prove nothing never count as an authentication: no success, the session key stays.
TEST_F(DesfireBlocks, AuthenticationNeedsAWholeProof) {
  const card::Block rnd_b = {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0};
  const card::Block challenge = card::Encipher(kTwoKey, rnd_b.data());
  const Bytes challenge_bytes(challenge.begin(), challenge.end());
  struct Case {
    const char* what;
    std::vector<Bytes> answers;
    size_t blocks_sent;
  } cases[] = {
      {"status 0 instead of a challenge", {CardBlock(0x00)}, 1},
      {"status 0 with eight bytes instead of a challenge", {CardBlock(0x00, Bytes(8, 0x00))}, 1},
      {"a final answer without proof", {CardBlock(0xAF, challenge_bytes), CardBlock(0x00, {}, 0x0B)}, 2},
      {"four proof bytes", {CardBlock(0xAF, challenge_bytes), CardBlock(0x00, Bytes(4, 0x00), 0x0B)}, 2},
      {"seven proof bytes", {CardBlock(0xAF, challenge_bytes), CardBlock(0x00, Bytes(7, 0x00), 0x0B)}, 2},
  };
  for (Case& c : cases) {
    unsigned char k[16], session[16];
    std::memcpy(k, kTwoKey.data(), 16);
    std::memcpy(session, SessionOf(port()).legacy_key, 16);
    ProtocolOf(Buffers()).BlockPcb = 0x0B;
    field.Sent();
    Script(c.answers);
    EXPECT_EQ(Desfire_Authenticate(&adr(), 0, 2, k, &error, port()), RESULT_BAD_RESPONSE) << c.what;
    EXPECT_EQ(0, std::memcmp(session, SessionOf(port()).legacy_key, 16)) << c.what;
    EXPECT_EQ(field.Sent().size(), c.blocks_sent) << c.what;
  }
}

// The caller's buffer holds the count it asked for; a card that sends more is refused, and nothing
// lands behind that count.
TEST_F(DesfireBlocks, AReadNeverWritesPastTheLengthAskedFor) {
  unsigned char offset[3] = {0, 0, 0};
  std::vector<unsigned char> data(200, 0xEE);
  unsigned char len16[3] = {0, 0, 16};
  Script({CardBlock(0xAF, Counting(97)), CardBlock(0x00, Counting(97, 97))});
  EXPECT_EQ(Desfire_ReadData(&adr(), 0, 1, offset, len16, data.data(), &error, port()), RESULT_BAD_RESPONSE);
  for (size_t i = 16; i < data.size(); ++i) ASSERT_EQ(data[i], 0xEE) << "byte " << i;
  EXPECT_EQ(len16[2], 16);

  // Exactly the count asked for is fine, over two frames too.
  unsigned char len20[3] = {0, 0, 20};
  Script({CardBlock(0xAF, Counting(10)), CardBlock(0x00, Counting(10, 10))});
  EXPECT_EQ(Desfire_ReadRecord(&adr(), 0, 1, offset, len20, data.data(), &error, port()), RESULT_OK);
  EXPECT_EQ(data[19], 19);
  EXPECT_EQ(data[20], 0xEE);
}

}  // namespace
