// DESFire end to end against the card model: authentication with single-DES, two-key Triple DES
// and all-zero keys, key and key-settings changes the card accepts, applications and the five
// kinds of file, data over two frames, values and records in transactions, version and format.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "activated_card.h"
#include "core/deck.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "iso14443_4/protocol_state.h"
#include "link/state.h"

namespace {

using vorlex::desfire::SessionOf;
using vorlex::iso14443_4::ProtocolOf;
using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
using vorlex::test::Hex;
namespace card = vorlex::sim::desfire;

using Key = card::Key;
const Key kPicc = {0xA3, 0x5C, 0x19, 0xE7, 0x4B, 0x82, 0xD6, 0x0F,
                   0x6E, 0x21, 0xF4, 0x9A, 0xC7, 0x38, 0x5D, 0xB0};
const Key kSingle = {0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB,
                     0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB};
const Key kTwoKey = {0x3C, 0x19, 0xA7, 0x52, 0xE8, 0x0D, 0x6B, 0x94,
                     0x71, 0xC4, 0x2F, 0x8A, 0x05, 0xDE, 0x63, 0xB9};
const Key kZero = {};
const Key kOther = {0x51, 0xE2, 0x9C, 0x07, 0xB3, 0x4A, 0xD8, 0x6F,
                    0x2B, 0x95, 0x60, 0xFD, 0x1E, 0x87, 0xC3, 0x34};
unsigned char kApp[3] = {0x0A, 0x0B, 0x0C};
unsigned char kPiccLevel[3] = {0, 0, 0};

// Three bytes most significant first, as the library takes sizes, offsets and lengths.
struct U24 {
  explicit U24(size_t v)
      : b{static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v)} {}
  unsigned char b[3];
};
struct U32 {
  explicit U32(uint32_t v)
      : b{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)} {}
  unsigned char b[4];
};

std::shared_ptr<card::DesfireCard> MakeCard() {
  auto c = std::make_shared<card::DesfireCard>(Bytes{0x04, 0x5D, 0x21, 0x8A, 0x3C, 0x29, 0x80}, kPicc);
  card::Application app;
  app.aid = {kApp[0], kApp[1], kApp[2]};
  app.key_settings = 0x0F;
  app.keys = {kSingle, kZero, kTwoKey};
  c->applications()[app.aid] = app;
  return c;
}

class DesfireCardTest : public ::testing::Test {
 protected:
  // The connection's frames and sessions inside the library.
  vorlex::link::Context& Buffers() { return field.r.Buffers(); }
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char answer[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, answer, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_Pps(a(), 0, 0, answer, &error, p()), RESULT_OK);
    field.Sent();
  }

  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  int Select(unsigned char* aid) { return Desfire_SelectApplication(a(), 0, aid, &error, p()); }
  int Auth(int key_no, const Key& key) {
    Key k = key;
    return Desfire_Authenticate(a(), 0, key_no, k.data(), &error, p());
  }
  // A fresh application with key 0 all zero (as the card makes it), selected and authenticated.
  void NewApplication() {
    unsigned char aid[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(Auth(0, kPicc), RESULT_OK);
    ASSERT_EQ(Desfire_CreateApplication(a(), 0, aid, 0x0F, 2, &error, p()), RESULT_OK);
    ASSERT_EQ(Select(aid), RESULT_OK);
    ASSERT_EQ(Auth(0, kZero), RESULT_OK);
  }
  std::string CardSessionKey() {
    return field.WithCard([&] { return Hex(Bytes(c->session_key().begin(), c->session_key().end())); });
  }
  std::string LibrarySessionKey() {
    return Hex(Bytes(SessionOf(p()).legacy_key, SessionOf(p()).legacy_key + 16));
  }

  std::shared_ptr<card::DesfireCard> c = MakeCard();
  ActivatedCard field{61, c};
  unsigned char error = 0x77;
  // Read free, write, read-write and change with key 0 (most significant byte first).
  unsigned char ar[2] = {0xE0, 0x00};
};

TEST_F(DesfireCardTest, AuthenticatesWithDesTwoKeyTripleDesAndTheZeroKey) {
  ASSERT_EQ(Select(kApp), RESULT_OK);
  struct Case {
    const char* name;
    int key_no;
    Key key;
    bool single;
  } cases[] = {{"single DES", 0, kSingle, true},
               {"all-zero key", 1, kZero, true},
               {"two-key Triple DES", 2, kTwoKey, false}};
  for (const Case& k : cases) {
    error = 0x77;
    EXPECT_EQ(Auth(k.key_no, k.key), RESULT_OK) << k.name;
    EXPECT_EQ(error, 0) << k.name;
    EXPECT_EQ(LibrarySessionKey(), CardSessionKey()) << k.name;
    const bool halves_equal = std::memcmp(SessionOf(p()).legacy_key, SessionOf(p()).legacy_key + 8, 8) == 0;
    EXPECT_EQ(halves_equal, k.single) << k.name;
  }
  ASSERT_EQ(Select(kPiccLevel), RESULT_OK);
  EXPECT_EQ(Auth(0, kPicc), RESULT_OK);
  EXPECT_EQ(LibrarySessionKey(), CardSessionKey());
}

TEST_F(DesfireCardTest, AWrongKeyGives0xAEAndLeavesTheSessionKey) {
  ASSERT_EQ(Select(kApp), RESULT_OK);
  ASSERT_EQ(Auth(2, kTwoKey), RESULT_OK);
  const std::string before = LibrarySessionKey();
  for (const Key& wrong : {kOther, kZero, kSingle}) {
    error = 0x77;
    EXPECT_EQ(Auth(2, wrong), 0xAE);
    EXPECT_EQ(error, 0xAE);
    EXPECT_EQ(LibrarySessionKey(), before);
    EXPECT_FALSE(field.WithCard([&] { return c->authenticated_key().has_value(); }));
  }
  EXPECT_EQ(Auth(7, kZero), 0x40) << "no such key: the card's own code";
  EXPECT_EQ(error, 0x40);
}

TEST_F(DesfireCardTest, KeySettingsAndKeysChangedAsTheCardAccepts) {
  ASSERT_EQ(Select(kApp), RESULT_OK);
  ASSERT_EQ(Auth(0, kSingle), RESULT_OK);
  unsigned char settings = 0, count = 0, version = 0;
  // Directory listing now needs the master key.
  EXPECT_EQ(Desfire_ChangeKeySettings(a(), 0, 0x0D, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_OK);
  EXPECT_EQ(settings, 0x0D);
  EXPECT_EQ(count, 3);

  // Another key, authenticated with the master key: the XOR form.
  Key old_key = kTwoKey, new_key = kOther;
  EXPECT_EQ(Desfire_ChangeKey(a(), 0, 2, old_key.data(), new_key.data(), &error, p()), RESULT_OK);
  // The master key itself: the plain form; the card drops the authentication.
  old_key = kSingle;
  new_key = kTwoKey;
  EXPECT_EQ(Desfire_ChangeKey(a(), 0, 0, old_key.data(), new_key.data(), &error, p()), RESULT_OK);
  EXPECT_FALSE(field.WithCard([&] { return c->authenticated_key().has_value(); }));
  EXPECT_EQ(Auth(0, kSingle), 0xAE) << "the old master key is gone";
  ASSERT_EQ(Auth(0, kTwoKey), RESULT_OK);
  // With a Triple DES session key now.
  old_key = kZero;
  new_key = kSingle;
  EXPECT_EQ(Desfire_ChangeKey(a(), 0, 1, old_key.data(), new_key.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(Auth(1, kSingle), RESULT_OK);
  EXPECT_EQ(Auth(2, kOther), RESULT_OK);
  EXPECT_EQ(Desfire_GetKeyVersion(a(), 0, 2, &version, &error, p()), RESULT_OK);
  EXPECT_EQ(version, card::KeyVersion(kOther)) << "the version lives in the parity bits";

  // A cryptogram under a session key the card does not hold fails its CRC_A check there.
  ASSERT_EQ(Auth(0, kTwoKey), RESULT_OK);
  SessionOf(p()).legacy_key[3] ^= 0x10;
  EXPECT_EQ(Desfire_ChangeKeySettings(a(), 0, 0x0F, &error, p()), 0x1E);

  // The PICC master key.
  ASSERT_EQ(Select(kPiccLevel), RESULT_OK);
  ASSERT_EQ(Auth(0, kPicc), RESULT_OK);
  old_key = kPicc;
  new_key = kOther;
  EXPECT_EQ(Desfire_ChangeKey(a(), 0, 0, old_key.data(), new_key.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(Auth(0, kOther), RESULT_OK);
}

TEST_F(DesfireCardTest, CreatesAnApplicationAndTheFiveKindsOfFile) {
  NewApplication();
  unsigned char aid[3] = {0x11, 0x22, 0x33};
  U24 size(100), record(8), records(4);
  U32 lower(0), upper(1000), value(100);
  EXPECT_EQ(Desfire_CreateStdDataFile(a(), 0, 1, 0, ar, size.b, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_CreateBackupDataFile(a(), 0, 2, 0, ar, U24(32).b, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_CreateValueFile(a(), 0, 3, 0, ar, lower.b, upper.b, value.b, 1, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_CreateLinearRecordDataFile(a(), 0, 4, 0, ar, record.b, records.b, &error, p()),
            RESULT_OK);
  EXPECT_EQ(Desfire_CreateCyclicRecordDataFile(a(), 0, 5, 0, ar, record.b, records.b, &error, p()),
            RESULT_OK);
  EXPECT_EQ(Desfire_CreateStdDataFile(a(), 0, 1, 0, ar, size.b, &error, p()), 0xDE);

  unsigned char list[128], n = 0;
  EXPECT_EQ(Desfire_GetFileIDs(a(), 0, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + n)), "01 02 03 04 05");
  EXPECT_EQ(Desfire_GetFileSettings(a(), 0, 1, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + n)), "00 00 00 E0 64 00 00")
      << "access rights and size least significant first";
  EXPECT_EQ(Desfire_GetFileSettings(a(), 0, 3, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + n)), "02 00 00 E0 00 00 00 00 E8 03 00 00 00 00 00 00 01");
  EXPECT_EQ(Desfire_GetFileSettings(a(), 0, 5, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + n)), "04 00 00 E0 08 00 00 04 00 00 00 00 00");

  // In the card's order here: read-write and change key first.
  unsigned char card_order[2] = {0x00, 0xEE};
  EXPECT_EQ(Desfire_ChangeFileSettings(a(), 0, 1, 0, card_order, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_GetFileSettings(a(), 0, 1, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + 4)), "00 00 00 EE");

  EXPECT_EQ(Desfire_DeleteFile(a(), 0, 5, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_GetFileIDs(a(), 0, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(n, 4);

  ASSERT_EQ(Select(kPiccLevel), RESULT_OK);
  EXPECT_EQ(Desfire_GetApplicationIDs(a(), 0, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(list, list + 3 * n)), "0A 0B 0C 11 22 33")
      << "as the card lists them, ready to pass on";
  EXPECT_EQ(Select(list + 3), RESULT_OK);
  ASSERT_EQ(Select(kPiccLevel), RESULT_OK);
  ASSERT_EQ(Auth(0, kPicc), RESULT_OK);
  EXPECT_EQ(Desfire_DeleteApplication(a(), 0, aid, &error, p()), RESULT_OK);
  EXPECT_EQ(Select(aid), 0xA0);
}

TEST_F(DesfireCardTest, DataWrittenAndReadAcrossTwoFrames) {
  NewApplication();
  ASSERT_EQ(Desfire_CreateStdDataFile(a(), 0, 1, 0, ar, U24(100).b, &error, p()), RESULT_OK);
  ASSERT_EQ(Desfire_CreateBackupDataFile(a(), 0, 2, 0, ar, U24(16).b, &error, p()), RESULT_OK);
  unsigned char data[256];
  for (int i = 0; i < 100; ++i) data[i] = static_cast<unsigned char>(0x80 + i);
  EXPECT_EQ(Desfire_WriteData(a(), 0, 1, U24(0).b, U24(90).b, data, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_WriteData(a(), 0, 1, U24(90).b, U24(10).b, data + 90, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_WriteData(a(), 0, 1, U24(95).b, U24(10).b, data, &error, p()), 0xBE) << "beyond the file";
  field.Sent();

  unsigned char back[256] = {};
  U24 length(0);  // to the end
  EXPECT_EQ(Desfire_ReadData(a(), 0, 1, U24(0).b, length.b, back, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(length.b, length.b + 3)), "00 00 64");
  EXPECT_EQ(Hex(Bytes(back, back + 100)), Hex(Bytes(data, data + 100)));
  EXPECT_EQ(field.Sent().size(), 2u) << "59 bytes, then 41 in the continuation";

  // A backup file shows the new data only after the commit.
  EXPECT_EQ(Desfire_WriteData(a(), 0, 2, U24(0).b, U24(4).b, data, &error, p()), RESULT_OK);
  U24 four(4);
  EXPECT_EQ(Desfire_ReadData(a(), 0, 2, U24(0).b, four.b, back, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(back, back + 4)), "00 00 00 00");
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_ReadData(a(), 0, 2, U24(0).b, four.b, back, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(back, back + 4)), "80 81 82 83");
}

TEST_F(DesfireCardTest, ValuesCreditedDebitedAndLimitedCreditedInTransactions) {
  NewApplication();
  ASSERT_EQ(Desfire_CreateValueFile(a(), 0, 3, 0, ar, U32(0).b, U32(1000).b, U32(100).b, 1, &error, p()),
            RESULT_OK);
  auto value = [&] {
    unsigned char v[8], n = 0;
    EXPECT_EQ(Desfire_GetValue(a(), 0, 3, v, &n, &error, p()), RESULT_OK);
    EXPECT_EQ(n, 4);
    return v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24;
  };
  auto run = [&](auto op, int amount) { return op(a(), 0, 3, &amount, &error, p()); };

  EXPECT_EQ(run(Desfire_Credit, 50), RESULT_OK);
  EXPECT_EQ(value(), 100) << "pending until the commit";
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(value(), 150);

  EXPECT_EQ(run(Desfire_Debit, 30), RESULT_OK);
  EXPECT_EQ(Desfire_AbortTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(value(), 150);
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), 0x0C) << "nothing pending";

  EXPECT_EQ(run(Desfire_Debit, 30), RESULT_OK);
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(value(), 120);
  // At most what the last transaction debited, once.
  EXPECT_EQ(run(Desfire_LitmitedCredit, 31), 0xBE);
  EXPECT_EQ(run(Desfire_LitmitedCredit, 30), RESULT_OK);
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(value(), 150);
  EXPECT_EQ(run(Desfire_LitmitedCredit, 1), 0xBE);

  EXPECT_EQ(run(Desfire_Credit, 851), 0xBE) << "over the upper limit";
  EXPECT_EQ(run(Desfire_Debit, 151), 0xBE) << "under the lower limit";
}

TEST_F(DesfireCardTest, RecordsWrittenReadAndCleared) {
  NewApplication();
  ASSERT_EQ(Desfire_CreateLinearRecordDataFile(a(), 0, 4, 0, ar, U24(4).b, U24(2).b, &error, p()), RESULT_OK);
  ASSERT_EQ(Desfire_CreateCyclicRecordDataFile(a(), 0, 5, 0, ar, U24(4).b, U24(3).b, &error, p()), RESULT_OK);
  auto write = [&](int file, uint8_t first) {
    unsigned char rec[4] = {first, static_cast<unsigned char>(first + 1),
                            static_cast<unsigned char>(first + 2), static_cast<unsigned char>(first + 3)};
    const int r = Desfire_WriteRecord(a(), 0, file, U24(0).b, U24(4).b, rec, &error, p());
    return r == RESULT_OK ? Desfire_CommitTransaction(a(), 0, &error, p()) : r;
  };
  auto read = [&](int file) {
    unsigned char out[256];
    U24 all(0);
    const int r = Desfire_ReadRecord(a(), 0, file, U24(0).b, all.b, out, &error, p());
    return r == RESULT_OK ? Hex(Bytes(out, out + all.b[2])) : "status " + std::to_string(r);
  };

  EXPECT_EQ(write(4, 0x10), RESULT_OK);
  EXPECT_EQ(write(4, 0x20), RESULT_OK);
  EXPECT_EQ(write(4, 0x30), 0xBE) << "a linear file that is full";
  EXPECT_EQ(read(4), "10 11 12 13 20 21 22 23");
  EXPECT_EQ(Desfire_ClearRecordFile(a(), 0, 4, &error, p()), RESULT_OK);
  EXPECT_EQ(read(4), "10 11 12 13 20 21 22 23") << "until the commit";
  EXPECT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(read(4), "status 190") << "no records: boundary error";

  // A cyclic file keeps its newest records.
  for (uint8_t first : {0x40, 0x50, 0x60}) EXPECT_EQ(write(5, first), RESULT_OK);
  EXPECT_EQ(read(5), "50 51 52 53 60 61 62 63");
}

TEST_F(DesfireCardTest, GetVersionInThreeFrames) {
  unsigned char version[300] = {};
  EXPECT_EQ(Desfire_GetVersion(a(), 0, version, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(version, version + 7)), "04 01 01 00 02 18 05");
  EXPECT_EQ(Hex(Bytes(version + 14, version + 21)), "04 5D 21 8A 3C 29 80")
      << "the UID opens the third frame";
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].block.at(2), 0xAF);
  EXPECT_EQ(sent[2].block.at(2), 0xAF);
}

TEST_F(DesfireCardTest, FormatPiccAndAuthenticateThroughWaitingTimeRequests) {
  field.WithCard([&] {
    c->set_format_waiting_time(2);
    c->RequestWaitingTime(1);  // before the authentication's challenge
  });
  ASSERT_EQ(Auth(0, kPicc), RESULT_OK);
  EXPECT_EQ(field.Sent().size(), 3u) << "the first block, the waiting-time answer, the token";
  const uint8_t pcb = ProtocolOf(Buffers()).BlockPcb;
  EXPECT_EQ(Desfire_FormatPICC(a(), 0, &error, p()), RESULT_OK);
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Hex(sent[1].block), "FA 00 01");
  EXPECT_EQ(Hex(sent[2].block), "FA 00 01");
  EXPECT_NE(ProtocolOf(Buffers()).BlockPcb, pcb);
  EXPECT_EQ(field.WithCard([&] { return c->repeated_block_numbers(); }), 0);

  unsigned char list[128], n = 0x77;
  EXPECT_EQ(Desfire_GetApplicationIDs(a(), 0, list, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(n, 0) << "the card is empty";
  EXPECT_EQ(Select(kApp), 0xA0);
}

// The default deck's cards (the DESFire card with the master key the demo uses), and deck entries
// the two kinds refuse.
TEST(DesfireDeck, CardsFromDecks) {
  using nlohmann::json;
  const json defaults = vorlex::sim::DefaultDeck();
  int desfire = 0, processor = 0;
  for (const json& c : defaults["cards"]) {
    if (c["kind"] == "desfire") {
      ++desfire;
      EXPECT_EQ(c["picc_key"], "A3 5C 19 E7 4B 82 D6 0F 6E 21 F4 9A C7 38 5D B0");
    }
    processor += c["kind"] == "iso14443_4";
  }
  EXPECT_EQ(desfire, 1);
  EXPECT_EQ(processor, 1);

  const std::pair<const char*, const char*> bad[] = {
      {R"({"cards": [{"kind": "desfire", "uid": "04 11 22 33"}]})", "uid"},
      {R"({"cards": [{"kind": "desfire", "picc_key": "00 11"}]})", "picc_key"},
      {R"({"cards": [{"kind": "desfire", "applications": [{"aid": "00 00 00", "keys": ["00000000000000000000000000000000"]}]}]})",
       "aid"},
      {R"({"cards": [{"kind": "desfire", "colour": "red"}]})", "colour"},
      {R"({"cards": [{"kind": "iso14443_4", "pin": ""}]})", "pin"},
      {R"({"cards": [{"kind": "iso14443_4", "files": {"0003": "00"}}]})", "0003"},
  };
  for (const auto& [text, word] : bad) {
    try {
      vorlex::sim::BuildReader(json::parse(text));
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
}

TEST(DesfireDeck, TheDeckCardAuthenticatesWithItsKeys) {
  auto reader = vorlex::sim::BuildReader(nlohmann::json::parse(R"({"cards": [{"kind": "desfire",
      "applications": [{"aid": "0A 0B 0C", "keys": ["3C 19 A7 52 E8 0D 6B 94 71 C4 2F 8A 05 DE 63 B9"]}]}]})"));
  vorlex::test::SerialReader r(62, reader);
  ASSERT_EQ(r.Open(), RESULT_OK);
  ASSERT_EQ(ChangeTo14443A(&r.adr, r.port()), RESULT_OK);
  unsigned char atqa[2], uid[4], sak = 0, err = 0, ats[256];
  ASSERT_EQ(ISO14443ARequest(&r.adr, 0x52, atqa, &err, r.port()), RESULT_OK);
  ASSERT_EQ(ISO14443AAnticollLevel1(&r.adr, 0, uid, &err, r.port()), RESULT_OK);
  ASSERT_EQ(ISO14443ASelectLevel1(&r.adr, uid, &sak, &err, r.port()), RESULT_OK);
  ASSERT_EQ(ISO14443AAnticollLevel2(&r.adr, 0, uid, &err, r.port()), RESULT_OK);
  ASSERT_EQ(ISO14443ASelectLevel2(&r.adr, uid, &sak, &err, r.port()), RESULT_OK);
  ASSERT_EQ(Desfire_Rats(&r.adr, 0, ats, &err, r.port()), RESULT_OK);
  ASSERT_EQ(Desfire_Pps(&r.adr, 0, 0, ats, &err, r.port()), RESULT_OK);
  Key zero = kZero, app_key = kTwoKey;
  EXPECT_EQ(Desfire_Authenticate(&r.adr, 0, 0, zero.data(), &err, r.port()), RESULT_OK)
      << "the PICC key defaults to zero";
  EXPECT_EQ(Desfire_SelectApplication(&r.adr, 0, kApp, &err, r.port()), RESULT_OK);
  EXPECT_EQ(Desfire_Authenticate(&r.adr, 0, 0, app_key.data(), &err, r.port()), RESULT_OK);
}

}  // namespace
