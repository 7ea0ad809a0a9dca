// DESFire EV1 end to end against the emulator's EV1 card: authentication with every key type, the
// CMAC chain over the existing commands and the new ones, data of any length in every
// communication mode, values and records, key changes, the card commands, and what a tampered
// answer does (nothing written, the session gone). Plus the session-key rule on fixed numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activated_card.h"
#include "crypto/aes.h"
#include "crypto/cmac.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "desfire/session_keys.h"
#include "iso14443_4/protocol_state.h"

namespace {

using vorlex::desfire::SessionOf;
using vorlex::iso14443_4::ProtocolOf;
using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
using vorlex::test::Hex;
namespace card = vorlex::sim::desfire;

constexpr int k2K3Des = DESFIRE_KEY_2K3DES, k3K3Des = DESFIRE_KEY_3K3DES, kAes = DESFIRE_KEY_AES;
constexpr int kPlain = 0, kMaced = 1, kEnciphered = 3;

const Bytes kPiccAes = {0x6A, 0x0E, 0x91, 0x3C, 0xD2, 0x47, 0xB8, 0x15,
                        0xF3, 0x29, 0x8C, 0x60, 0x1D, 0xA4, 0x7B, 0xE5};
const Bytes kAes1 = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                     0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const Bytes kAes2 = {0x91, 0x5D, 0x3A, 0xE0, 0x47, 0xC2, 0x18, 0xB9,
                     0x6F, 0x04, 0xDD, 0x73, 0x2A, 0x85, 0xE6, 0x5B};
const Bytes k3K = {0x3C, 0x19, 0xA7, 0x52, 0xE8, 0x0D, 0x6B, 0x94, 0x71, 0xC4, 0x2F, 0x8A,
                   0x05, 0xDE, 0x63, 0xB9, 0x51, 0xE2, 0x9C, 0x07, 0xB3, 0x4A, 0xD8, 0x6F};
const Bytes k2K = {0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB,
                   0x71, 0xC4, 0x2F, 0x8A, 0x05, 0xDE, 0x63, 0xB9};
const Bytes kSingle = {0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB,
                       0x8E, 0x34, 0xD1, 0x5A, 0x27, 0xF9, 0x60, 0xCB};

unsigned char kAesApp[3] = {0xA1, 0xA2, 0xA3};
unsigned char k3KApp[3] = {0xB1, 0xB2, 0xB3};
unsigned char k2KApp[3] = {0xC1, 0xC2, 0xC3};
unsigned char kCardLevel[3] = {0, 0, 0};

card::CardKey KeyOf(const Bytes& b) {
  card::CardKey k;
  std::copy(b.begin(), b.end(), k.bytes.begin());
  return k;
}

card::Application App(const unsigned char* aid, card::KeyType type, std::vector<card::CardKey> keys) {
  card::Application app;
  app.aid = {aid[0], aid[1], aid[2]};
  app.key_type = type;
  app.keys = std::move(keys);
  return app;
}

// An EV1 card with an AES card master key and a 3K3DES and a 2K3DES application; the AES
// application is created by the tests.
std::shared_ptr<card::DesfireCard> MakeCard() {
  auto c = std::make_shared<card::DesfireCard>(Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, card::Key{});
  c->set_ev1(true);
  c->picc().key_type = card::KeyType::kAes;
  c->picc().keys = {KeyOf(kPiccAes)};
  c->applications()[{k3KApp[0], k3KApp[1], k3KApp[2]}] = App(k3KApp, card::KeyType::k3K3Des, {KeyOf(k3K)});
  c->applications()[{k2KApp[0], k2KApp[1], k2KApp[2]}] =
      App(k2KApp, card::KeyType::k2K3Des, {KeyOf(k2K), KeyOf(kSingle)});
  return c;
}

Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed * 7 + (i >> 8));
  return b;
}

class Ev1 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    field.Sent();
  }

  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  int Select(unsigned char* aid) { return Desfire_SelectApplication(a(), 0, aid, &error, p()); }
  int Auth(int type, int key_no, Bytes key) {
    return type == kAes ? Desfire_AuthenticateAES(a(), 0, key_no, key.data(), &error, p())
                        : Desfire_AuthenticateISO(a(), 0, key_no, type, key.data(), &error, p());
  }
  bool CardInEv1Session() {
    return field.WithCard([&] { return c->ev1_session(); });
  }
  std::string CardSessionKey() {
    return field.WithCard([&] { return Hex(c->session_key()); });
  }
  int ChangeKey(int key_no, int type, Bytes new_key, int version, Bytes* old_key) {
    return Desfire_ChangeKeyEx(a(), 0, key_no, type, new_key.data(), version,
                               old_key ? old_key->data() : nullptr, &error, p());
  }
  int CreateDataFile(int no, int comm, size_t size) {
    // Read, write and read-write with key 1, change with key 0: never free, so the mode holds.
    unsigned char ar[2] = {0x11, 0x10};
    unsigned char fs[3] = {0, static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    return Desfire_CreateStdDataFile(a(), 0, no, comm, ar, fs, &error, p());
  }
  int Read(int no, int mode, unsigned offset, unsigned length, Bytes& out) {
    out.assign(1024, 0xEE);
    unsigned int n = 0xDEAD;
    const int r = Desfire_ReadDataEx(a(), 0, no, mode, offset, length, out.data(),
                                     static_cast<unsigned>(out.size()), &n, &error, p());
    if (r == RESULT_OK) out.resize(n);
    return r;
  }
  int Write(int no, int mode, unsigned offset, const Bytes& data) {
    return Desfire_WriteDataEx(a(), 0, no, mode, offset, static_cast<unsigned>(data.size()), data.data(),
                               &error, p());
  }

  // The AES application: created at the card level under the AES card master key, with an ISO FID
  // and a DF name, then selected, its keys changed from the card's zero keys, and authenticated
  // with key 1.
  void AesApplication() {
    ASSERT_EQ(Auth(kAes, 0, kPiccAes), RESULT_OK);
    unsigned char name[7] = {0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01};
    ASSERT_EQ(Desfire_CreateApplicationEx(a(), 0, kAesApp, 0x0F, 3, kAes, 0xE110, name, 7, &error, p()),
              RESULT_OK);
    ASSERT_EQ(Select(kAesApp), RESULT_OK);
    Bytes zero(16, 0);
    ASSERT_EQ(Auth(kAes, 0, zero), RESULT_OK);
    // Another key: the XOR form with the old key; then the key in use, which ends the session.
    ASSERT_EQ(ChangeKey(1, kAes, kAes1, 0x21, &zero), RESULT_OK);
    ASSERT_TRUE(CardInEv1Session());
    ASSERT_EQ(ChangeKey(0, kAes, kAes2, 0x05, nullptr), RESULT_OK);
    EXPECT_FALSE(field.WithCard([&] { return c->authenticated_key().has_value(); }));
    ASSERT_EQ(Auth(kAes, 0, kAes2), RESULT_OK);
    unsigned char version = 0;
    ASSERT_EQ(Desfire_GetKeyVersion(a(), 0, 1, &version, &error, p()), RESULT_OK);
    EXPECT_EQ(version, 0x21);
    for (int mode : {kPlain, kMaced, kEnciphered}) ASSERT_EQ(CreateDataFile(mode + 1, mode, 400), RESULT_OK);
    ASSERT_EQ(Auth(kAes, 1, kAes1), RESULT_OK);
  }

  std::shared_ptr<card::DesfireCard> c = MakeCard();
  ActivatedCard field{71, c};
  unsigned char error = 0x77;
};

// The session key from fixed random numbers, piece by piece as the rule takes them.
TEST(Ev1SessionKey, TakesThePiecesOfBothRandomNumbers) {
  uint8_t a[16], b[16];
  for (int i = 0; i < 16; ++i) a[i] = static_cast<uint8_t>(0xA0 + i), b[i] = static_cast<uint8_t>(0xB0 + i);
  struct Case {
    const char* name;
    int type;
    bool single;
    const char* key;
  } cases[] = {
      {"2K3DES", k2K3Des, false, "A0 A1 A2 A3 B0 B1 B2 B3 A4 A5 A6 A7 B4 B5 B6 B7"},
      {"single DES", k2K3Des, true, "A0 A1 A2 A3 B0 B1 B2 B3 A0 A1 A2 A3 B0 B1 B2 B3"},
      {"3K3DES", k3K3Des, false, "A0 A1 A2 A3 B0 B1 B2 B3 A6 A7 A8 A9 B6 B7 B8 B9 AC AD AE AF BC BD BE BF"},
      {"AES", kAes, false, "A0 A1 A2 A3 B0 B1 B2 B3 AC AD AE AF BC BD BE BF"},
  };
  for (const Case& k : cases) {
    uint8_t out[24] = {};
    const size_t n = vorlex::desfire::SessionKeyOf(k.type, k.single, a, b, out);
    EXPECT_EQ(Hex(Bytes(out, out + n)), k.key) << k.name;
  }
}

TEST_F(Ev1, AuthenticatesWithEveryKeyTypeAndChainsTheCmac) {
  struct Case {
    const char* name;
    unsigned char* aid;
    int type, key_no;
    Bytes key;
    const char* settings;  // the key count carries the type bits
  } cases[] = {{"AES card master key", kCardLevel, kAes, 0, kPiccAes, "0F 81"},
               {"3K3DES", k3KApp, k3K3Des, 0, k3K, "0F 41"},
               {"2K3DES", k2KApp, k2K3Des, 0, k2K, "0F 02"},
               {"single DES", k2KApp, k2K3Des, 1, kSingle, "0F 02"}};
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Select(k.aid), RESULT_OK);
    error = 0x77;
    ASSERT_EQ(Auth(k.type, k.key_no, k.key), RESULT_OK);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(CardInEv1Session());
    // The library's session key is the card's: the first command's CMAC proves it, and the
    // next ones that the vector moves in step.
    for (int i = 0; i < 3; ++i) {
      unsigned char settings[2] = {};
      ASSERT_EQ(Desfire_GetKeySettings(a(), 0, &settings[0], &settings[1], &error, p()), RESULT_OK);
      EXPECT_EQ(Hex(Bytes(settings, settings + 2)), k.settings);
    }
    EXPECT_TRUE(SessionOf(p()).ev1());
    EXPECT_EQ(CardSessionKey().size(), (k.type == k3K3Des ? 24u : 16u) * 3 - 1) << "the card's key length";
  }
  // A wrong key: the card's code, no session on either side.
  ASSERT_EQ(Select(k3KApp), RESULT_OK);
  Bytes wrong = k3K;
  wrong[20] ^= 0x40;
  EXPECT_EQ(Auth(k3K3Des, 0, wrong), 0xAE);
  EXPECT_EQ(error, 0xAE);
  EXPECT_FALSE(SessionOf(p()).ev1());
  EXPECT_FALSE(CardInEv1Session());
  // An AES authentication of a 3K3DES key and a key type the call does not take.
  EXPECT_EQ(Auth(kAes, 0, Bytes(24, 0x11)), 0xAE);
  EXPECT_EQ(Desfire_AuthenticateISO(a(), 0, 0, kAes, wrong.data(), &error, p()), RESULT_BAD_PARAM);
}

TEST_F(Ev1, ThreeHundredBytesInEveryModeInFramesTheCardTakes) {
  AesApplication();
  for (int mode : {kPlain, kMaced, kEnciphered}) {
    SCOPED_TRACE(mode);
    const Bytes data = Pattern(300, mode);
    field.Sent();
    ASSERT_EQ(Write(mode + 1, mode, 40, data), RESULT_OK);
    const auto blocks = field.Sent();
    EXPECT_GE(blocks.size(), 6u) << "300 bytes and their protection need six frames of 64";
    for (const auto& b : blocks) EXPECT_LE(b.block.size() + 2, 64u) << Hex(b.block);
    Bytes back;
    ASSERT_EQ(Read(mode + 1, mode, 40, 300, back), RESULT_OK);
    EXPECT_EQ(Hex(back), Hex(data));
    // Length 0: from the offset to the end of the file.
    ASSERT_EQ(Read(mode + 1, mode, 340, 0, back), RESULT_OK);
    EXPECT_EQ(back.size(), 60u);
    EXPECT_TRUE(CardInEv1Session());
  }
  // The whole file into a buffer of 100: the card sends more, nothing is written at all.
  Bytes small(128, 0xEE);
  unsigned int n = 0xDEAD;
  EXPECT_EQ(Desfire_ReadDataEx(a(), 0, 1, kPlain, 0, 0, small.data(), 100, &n, &error, p()),
            RESULT_BAD_RESPONSE);
  EXPECT_EQ(Hex(small), Hex(Bytes(128, 0xEE)));
  EXPECT_EQ(n, 0xDEADu);
}

TEST_F(Ev1, ValuesAndRecordsMacedAndEnciphered) {
  AesApplication();
  unsigned char ar[2] = {0x11, 0x10};
  for (int mode : {kMaced, kEnciphered}) {
    SCOPED_TRACE(mode);
    const int value_file = 4 + mode, record_file = 8 + mode;
    unsigned char lower[4] = {0, 0, 0, 0}, upper[4] = {0, 0, 0x27, 0x10}, value[4] = {0, 0, 0, 100};
    ASSERT_EQ(Auth(kAes, 0, kAes2), RESULT_OK);
    ASSERT_EQ(Desfire_CreateValueFile(a(), 0, value_file, mode, ar, lower, upper, value, 1, &error, p()),
              RESULT_OK);
    unsigned char size[3] = {0, 0, 24}, count[3] = {0, 0, 5};
    ASSERT_EQ(Desfire_CreateLinearRecordDataFile(a(), 0, record_file, mode, ar, size, count, &error, p()),
              RESULT_OK);
    ASSERT_EQ(Auth(kAes, 1, kAes1), RESULT_OK);

    ASSERT_EQ(Desfire_CreditEx(a(), 0, value_file, mode, 250, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_DebitEx(a(), 0, value_file, mode, 75, &error, p()), RESULT_OK);
    const Bytes r1 = Pattern(24, 1), r2 = Pattern(24, 2);
    ASSERT_EQ(Desfire_WriteRecordEx(a(), 0, record_file, mode, 0, 24, r1.data(), &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_WriteRecordEx(a(), 0, record_file, mode, 0, 24, r2.data(), &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_CommitTransaction(a(), 0, &error, p()), RESULT_OK);

    int v = 0;
    ASSERT_EQ(Desfire_GetValueEx(a(), 0, value_file, mode, &v, &error, p()), RESULT_OK);
    EXPECT_EQ(v, 275);
    Bytes records(200, 0xEE);
    unsigned int n = 0;
    ASSERT_EQ(Desfire_ReadRecordsEx(a(), 0, record_file, mode, 0, 0, records.data(), 200, &n, &error, p()),
              RESULT_OK);
    records.resize(n);
    Bytes both = r1;  // oldest first
    both.insert(both.end(), r2.begin(), r2.end());
    EXPECT_EQ(Hex(records), Hex(both));
    EXPECT_TRUE(CardInEv1Session());
  }
}

TEST_F(Ev1, TamperedAnswersWriteNothingAndEndTheSession) {
  AesApplication();
  ASSERT_EQ(Write(4, kEnciphered, 0, Pattern(64, 3)), RESULT_OK);
  ASSERT_EQ(Write(2, kMaced, 0, Pattern(64, 2)), RESULT_OK);
  struct Case {
    const char* name;
    card::Tamper what;
    int file, mode;
  } cases[] = {{"answer MAC", card::Tamper::kMac, 2, kMaced},
               {"plain read's CMAC", card::Tamper::kMac, 1, kPlain},
               {"enciphered CRC", card::Tamper::kCrc, 4, kEnciphered},
               {"enciphered cipher text", card::Tamper::kCiphertext, 4, kEnciphered}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Auth(kAes, 1, kAes1), RESULT_OK);
    field.WithCard([&] {
      c->TamperNextAnswer(k.what);
      return 0;
    });
    Bytes out(256, 0xEE);
    unsigned int n = 0xDEAD;
    error = 0x77;
    EXPECT_EQ(Desfire_ReadDataEx(a(), 0, k.file, k.mode, 0, 64, out.data(), 256, &n, &error, p()),
              RESULT_INTEGRITY_ERROR);
    EXPECT_EQ(Hex(out), Hex(Bytes(256, 0xEE)));
    EXPECT_EQ(n, 0xDEADu);
    EXPECT_FALSE(SessionOf(p()).ev1());
    // Without a session only plain goes, and nothing is sent otherwise.
    field.Sent();
    EXPECT_EQ(Desfire_ReadDataEx(a(), 0, k.file, kMaced, 0, 64, out.data(), 256, &n, &error, p()),
              RESULT_BAD_PARAM);
    EXPECT_TRUE(field.Sent().empty());
  }
  // An existing command in the session: its answer's CMAC is checked before anything is copied.
  ASSERT_EQ(Auth(kAes, 1, kAes1), RESULT_OK);
  field.WithCard([&] {
    c->TamperNextAnswer(card::Tamper::kMac);
    return 0;
  });
  unsigned char settings = 0x55, count = 0x55;
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_EQ(settings, 0x55);
  EXPECT_EQ(count, 0x55);
  EXPECT_FALSE(SessionOf(p()).ev1());
  // One over three frames: none of them is handed over.
  ASSERT_EQ(Auth(kAes, 1, kAes1), RESULT_OK);
  field.WithCard([&] {
    c->TamperNextAnswer(card::Tamper::kMac);
    return 0;
  });
  unsigned char version[64];
  std::memset(version, 0x55, sizeof version);
  EXPECT_EQ(Desfire_GetVersion(a(), 0, version, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_EQ(Hex(Bytes(version, version + 64)), Hex(Bytes(64, 0x55)));
  EXPECT_FALSE(SessionOf(p()).ev1());
}

// A RATS or a PPS on the connection ends the session, whichever layer sends it and whatever the
// card answers; a RATS also returns to the card level, after a PPS the application stays selected.
TEST_F(Ev1, EveryRatsAndPpsEndsTheSession) {
  unsigned char answer[256], n = 0;
  struct Case {
    const char* name;
    std::function<int()> send;
    bool card_level;
  } cases[] = {
      {"SetRATS28",
       [&] {
         unsigned char rats[2] = {0xE0, 0x80};
         return SetRATS28(a(), rats, 2, answer, &n, &error, p());
       },
       true},
      {"SetPPS28",
       [&] {
         unsigned char pps[3] = {0xD0, 0x11, 0x00};
         return SetPPS28(a(), pps, 3, answer, &n, &error, p());
       },
       false},
      {"Desfire_Rats", [&] { return Desfire_Rats(a(), 0, answer, &error, p()); }, true},
      {"Desfire_Pps", [&] { return Desfire_Pps(a(), 0, 0, answer, &error, p()); }, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ISO14443AHalt(a(), &error, p()), RESULT_OK) << c.name;
    ASSERT_EQ(vorlex::test::ActivateTypeA(a(), p(), 0x52, &error), 0x20) << c.name;
    ASSERT_EQ(Desfire_Rats(a(), 0, answer, &error, p()), RESULT_OK) << c.name;
    ASSERT_EQ(Select(k3KApp), RESULT_OK) << c.name;
    ASSERT_EQ(Auth(k3K3Des, 0, k3K), RESULT_OK) << c.name;
    ASSERT_TRUE(SessionOf(p()).ev1()) << c.name;
    c.send();
    EXPECT_FALSE(SessionOf(p()).ev1()) << c.name;
    EXPECT_EQ(SessionOf(p()).card_level(), c.card_level) << c.name;
  }
}

// A card that takes frames of 40 bytes (the AES token's block just fits) gets nothing larger, in
// every mode, whichever way the data go.
class Ev1SmallFrames : public Ev1 {
 protected:
  Ev1SmallFrames() { c->set_fsci(3); }
};

TEST_F(Ev1SmallFrames, DataInFramesOf40) {
  AesApplication();
  EXPECT_EQ(ProtocolOf(field.r.Buffers()).frame_size, 40u);
  for (int mode : {kPlain, kMaced, kEnciphered}) {
    SCOPED_TRACE(mode);
    const Bytes data = Pattern(150, mode);
    field.Sent();
    ASSERT_EQ(Write(mode + 1, mode, 0, data), RESULT_OK);
    for (const auto& b : field.Sent()) EXPECT_LE(b.block.size() + 2, 40u) << Hex(b.block);
    Bytes back;
    ASSERT_EQ(Read(mode + 1, mode, 0, 150, back), RESULT_OK);
    EXPECT_EQ(Hex(back), Hex(data));
  }
}

TEST_F(Ev1, ExistingCommandsInsideTheSession) {
  AesApplication();
  ASSERT_EQ(Auth(kAes, 0, kAes2), RESULT_OK);
  // Multi-frame answers, handed over once their CMAC checks.
  unsigned char version[64] = {};
  ASSERT_EQ(Desfire_GetVersion(a(), 0, version, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(version, version + 7)), "04 01 01 01 00 18 05");
  unsigned char ids[32] = {}, id_count = 0;
  ASSERT_EQ(Desfire_GetFileIDs(a(), 0, ids, &id_count, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(ids, ids + id_count)), "01 02 04");
  // The three enciphered commands the EV1 way.
  unsigned char ar[2] = {0x10, 0x11};  // card order: read-write and change, then read and write
  ASSERT_EQ(Desfire_ChangeFileSettings(a(), 0, 2, kPlain, ar, &error, p()), RESULT_OK);
  unsigned char fs[32] = {}, fs_len = 0;
  ASSERT_EQ(Desfire_GetFileSettings(a(), 0, 2, fs, &fs_len, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(fs, fs + 4)), "00 00 10 11");
  ASSERT_EQ(Desfire_ChangeKeySettings(a(), 0, 0x0B, &error, p()), RESULT_OK);
  unsigned char settings = 0, count = 0;
  ASSERT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_OK);
  EXPECT_EQ(settings, 0x0B);
  EXPECT_EQ(count, 0x83);
  // Desfire_ChangeKey changes to a key of the session's type.
  unsigned char new_key[16], old_key[16];
  std::memcpy(new_key, kAes2.data(), 16);
  std::memcpy(old_key, kAes1.data(), 16);
  new_key[0] ^= 0x01;
  ASSERT_EQ(Desfire_ChangeKey(a(), 0, 1, old_key, new_key, &error, p()), RESULT_OK);
  EXPECT_TRUE(CardInEv1Session());
  ASSERT_EQ(Auth(kAes, 1, Bytes(new_key, new_key + 16)), RESULT_OK);
  // The plain data commands, through the chain like every other: the read's CMAC is removed.
  unsigned char off[3] = {0, 0, 8}, len[3] = {0, 0, 20}, data[200] = {};
  const Bytes written = Pattern(20, 9);
  std::memcpy(data, written.data(), 20);
  ASSERT_EQ(Desfire_WriteData(a(), 0, 2, off, len, data, &error, p()), RESULT_OK);
  std::memset(data, 0xEE, sizeof data);
  ASSERT_EQ(Desfire_ReadData(a(), 0, 2, off, len, data, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(data, data + 20)), Hex(written));
  EXPECT_EQ(len[2], 20) << "the count without the CMAC";
  EXPECT_EQ(data[20], 0xEE);
  EXPECT_TRUE(CardInEv1Session());
}

TEST_F(Ev1, CardCommandsAndApplicationDetails) {
  AesApplication();
  unsigned char uid[7] = {};
  ASSERT_EQ(Desfire_GetCardUID(a(), 0, uid, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(uid, uid + 7)), "04 11 22 33 44 55 66");
  unsigned int free_bytes = 0;
  ASSERT_EQ(Desfire_GetFreeMemory(a(), 0, &free_bytes, &error, p()), RESULT_OK);
  EXPECT_GT(free_bytes, 0u);
  ASSERT_EQ(Auth(kAes, 0, kAes2), RESULT_OK);
  unsigned char ids[16] = {};
  unsigned int ids_len = 0;
  ASSERT_EQ(Desfire_GetISOFileIDs(a(), 0, ids, sizeof ids, &ids_len, &error, p()), RESULT_OK);
  // The card level: DF names, one record per frame; then SetConfiguration there.
  ASSERT_EQ(Select(kCardLevel), RESULT_OK);
  ASSERT_EQ(Auth(kAes, 0, kPiccAes), RESULT_OK);
  unsigned char names[64] = {};
  unsigned int names_len = 0;
  ASSERT_EQ(Desfire_GetDFNames(a(), 0, names, sizeof names, &names_len, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(names, names + names_len)), "0C A1 A2 A3 10 E1 D2 76 00 00 85 01 01");
  unsigned char config = 0x00;
  EXPECT_EQ(Desfire_SetConfiguration(a(), 0, 0x00, &config, 1, &error, p()), RESULT_OK);
  EXPECT_TRUE(CardInEv1Session());
  // Too small a buffer: nothing past it, RESULT_BAD_RESPONSE.
  unsigned char small[4] = {1, 2, 3, 4};
  EXPECT_EQ(Desfire_GetDFNames(a(), 0, small, 3, &names_len, &error, p()), RESULT_BAD_RESPONSE);
  EXPECT_EQ(small[3], 4);
  // The card master key's type changes with its key number's bits: AES to 3K3DES and back.
  Bytes picc3k = k3K;
  picc3k[5] ^= 0x22;
  ASSERT_EQ(ChangeKey(0, k3K3Des, picc3k, 0, nullptr), RESULT_OK);
  ASSERT_EQ(Auth(k3K3Des, 0, picc3k), RESULT_OK);
  ASSERT_EQ(ChangeKey(0, kAes, kPiccAes, 0, nullptr), RESULT_OK);
  EXPECT_EQ(Auth(kAes, 0, kPiccAes), RESULT_OK);
}

// Keys diversified from a master key and what names the card authenticate once the card holds them.
TEST_F(Ev1, DiversifiedKeysAuthenticate) {
  AesApplication();
  Bytes input = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, kAesApp[0], kAesApp[1], kAesApp[2], 'v', 'o', 'r'};
  Bytes master_aes = kAes1, aes(16), master_3k = k3K, three(24);
  ASSERT_EQ(
      Desfire_DiversifyKey(kAes, master_aes.data(), input.data(), static_cast<int>(input.size()), aes.data()),
      RESULT_OK);
  ASSERT_NE(Hex(aes), Hex(master_aes));
  ASSERT_EQ(Auth(kAes, 0, kAes2), RESULT_OK);
  Bytes zero(16, 0);
  ASSERT_EQ(ChangeKey(2, kAes, aes, 1, &zero), RESULT_OK);
  EXPECT_EQ(Auth(kAes, 2, aes), RESULT_OK);
  // Three-key Triple DES, the key in use changed to its diversified form.
  ASSERT_EQ(Desfire_DiversifyKey(k3K3Des, master_3k.data(), input.data(), static_cast<int>(input.size()),
                                 three.data()),
            RESULT_OK);
  ASSERT_EQ(Select(k3KApp), RESULT_OK);
  ASSERT_EQ(Auth(k3K3Des, 0, k3K), RESULT_OK);
  ASSERT_EQ(ChangeKey(0, k3K3Des, three, 0, nullptr), RESULT_OK);
  EXPECT_EQ(Auth(k3K3Des, 0, three), RESULT_OK);
}

TEST_F(Ev1, LegacySessionModesOnTheSameCard) {
  ASSERT_EQ(Select(k2KApp), RESULT_OK);
  unsigned char ar[2] = {0x00, 0x00};
  unsigned char fs[3] = {0, 0, 120};
  unsigned char key[16];
  std::memcpy(key, k2K.data(), 16);
  ASSERT_EQ(Desfire_Authenticate(a(), 0, 0, key, &error, p()), RESULT_OK);
  for (int mode : {kPlain, kMaced, kEnciphered}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Desfire_CreateStdDataFile(a(), 0, mode + 1, mode, ar, fs, &error, p()), RESULT_OK);
    const Bytes data = Pattern(100, mode + 5);
    ASSERT_EQ(Write(mode + 1, mode, 10, data), RESULT_OK);
    Bytes back;
    ASSERT_EQ(Read(mode + 1, mode, 10, 100, back), RESULT_OK);
    EXPECT_EQ(Hex(back), Hex(data));
  }
  field.WithCard([&] {
    c->TamperNextAnswer(card::Tamper::kMac);
    return 0;
  });
  Bytes back;
  EXPECT_EQ(Read(2, kMaced, 0, 16, back), RESULT_INTEGRITY_ERROR);
  EXPECT_EQ(Hex(Bytes(back.begin(), back.begin() + 4)), "EE EE EE EE");
}

TEST_F(Ev1, RefusedArgumentsSendNothing) {
  ASSERT_EQ(Select(k2KApp), RESULT_OK);
  field.Sent();
  Bytes buf(64);
  unsigned int n = 0;
  int v = 0;
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"MACed without a session",
       Desfire_ReadDataEx(a(), 0, 1, kMaced, 0, 8, buf.data(), 64, &n, &error, p())},
      {"mode 2", Desfire_WriteDataEx(a(), 0, 1, 2, 0, 8, buf.data(), &error, p())},
      {"length over the buffer",
       Desfire_ReadDataEx(a(), 0, 1, kPlain, 0, 65, buf.data(), 64, &n, &error, p())},
      {"offset over 24 bits", Desfire_WriteDataEx(a(), 0, 1, kPlain, 0x1000000, 1, buf.data(), &error, p())},
      {"enciphered value", Desfire_GetValueEx(a(), 0, 1, kEnciphered, &v, &error, p())},
      {"UID without EV1", Desfire_GetCardUID(a(), 0, buf.data(), &error, p())},
      {"key change without a session", ChangeKey(1, kAes, kAes1, 0, nullptr)},
      {"DF name over 16",
       Desfire_CreateApplicationEx(a(), 0, kAesApp, 0x0F, 1, kAes, -1, buf.data(), 17, &error, p())},
  };
  for (const Case& k : cases) EXPECT_EQ(k.result, RESULT_BAD_PARAM) << k.name;
  EXPECT_TRUE(field.Sent().empty());
}

// Answers scripted in place of the card, in an AES session the test opened with a key it knows:
// where the CMAC lies across frames, and what a command looks like on the wire.
class Ev1Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    field.Sent();
    SessionOf(p()).StartEv1(kAes, 0, kAes1.data(), 16);
  }
  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  void Script(std::vector<Bytes> blocks) {
    for (Bytes& b : blocks) field.r.server().ScriptAnswer({Answer{0x00, std::move(b)}});
  }
  static Bytes CardBlock(uint8_t status, Bytes data) {
    Bytes b{0x0A, 0x00, status};
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
  // The chain as the card runs it: iv becomes the CMAC of msg.
  Bytes Chain(const Bytes& msg) {
    cmac.ComputeChained(iv, msg.data(), msg.size());
    return Bytes(iv, iv + 16);
  }

  ActivatedCard field{
      72, std::make_shared<card::DesfireCard>(Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, card::Key{})};
  vorlex::crypto::Aes128 aes{kAes1.data()};
  vorlex::crypto::Cmac cmac{aes};
  uint8_t iv[16] = {};
  unsigned char error = 0x77;
};

TEST_F(Ev1Scripted, ACmacAcrossTheLastTwoFramesIsCheckedAndRemoved) {
  Bytes aids;
  for (int i = 0; i < 18; ++i) aids.insert(aids.end(), {static_cast<uint8_t>(i), 0x5A, 0xA5});
  for (bool spoiled : {false, true}) {
    SCOPED_TRACE(spoiled ? "spoiled" : "sound");
    SessionOf(p()).StartEv1(kAes, 0, kAes1.data(), 16);
    std::memset(iv, 0, sizeof iv);
    Chain({0x6A});
    Bytes with_status = aids;
    with_status.push_back(0x00);
    Bytes mac = Chain(with_status);
    mac.resize(8);
    if (spoiled) mac[6] ^= 0x01;
    // 54 bytes of AIDs and 3 of the CMAC, then its other 5.
    Bytes first = aids;
    first.insert(first.end(), mac.begin(), mac.begin() + 3);
    Script({CardBlock(0xAF, first), CardBlock(0x00, Bytes(mac.begin() + 3, mac.end()))});
    unsigned char list[120];
    std::memset(list, 0xEE, sizeof list);
    unsigned char count = 0x77;
    const int r = Desfire_GetApplicationIDs(a(), 0, list, &count, &error, p());
    const auto sent = field.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Hex(Bytes(sent[0].block.begin() + 2, sent[0].block.end())), "6A") << "plain: no CMAC sent";
    EXPECT_EQ(Hex(Bytes(sent[1].block.begin() + 2, sent[1].block.end())), "AF");
    if (spoiled) {
      EXPECT_EQ(r, RESULT_INTEGRITY_ERROR);
      EXPECT_EQ(count, 0x77);
      EXPECT_EQ(list[0], 0xEE);
      EXPECT_FALSE(SessionOf(p()).ev1());
    } else {
      EXPECT_EQ(r, RESULT_OK);
      EXPECT_EQ(count, 18);
      EXPECT_EQ(Hex(Bytes(list, list + 54)), Hex(aids));
      EXPECT_EQ(list[54], 0xEE) << "no CMAC byte copied";
      EXPECT_TRUE(SessionOf(p()).ev1());
    }
  }
}

TEST_F(Ev1Scripted, AnErrorStatusOrALostAnswerEndsTheSession) {
  Script({CardBlock(0x9D, {})});
  unsigned char settings = 0, count = 0;
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), 0x9D);
  EXPECT_FALSE(SessionOf(p()).ev1());
  // A status-0 answer too short to hold a CMAC is no sound answer.
  SessionOf(p()).StartEv1(kAes, 0, kAes1.data(), 16);
  Script({CardBlock(0x00, {0x0F, 0x01})});
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_FALSE(SessionOf(p()).ev1());
}

TEST_F(Ev1Scripted, ACardThatIsDoneBeforeTheLastFrameOfAWriteIsNoSuccess) {
  // 200 bytes need several frames; the card claims it is done after the first, with a sound CMAC
  // over the whole command and its status.
  const Bytes data(200, 0x5A);
  Bytes command{0x3D, 0x01, 0x00, 0x00, 0x00, 200, 0x00, 0x00};
  command.insert(command.end(), data.begin(), data.end());
  Chain(command);
  Bytes mac = Chain({0x00});
  mac.resize(8);
  Script({CardBlock(0x00, mac)});
  EXPECT_EQ(
      Desfire_WriteDataEx(a(), 0, 1, 0, 0, static_cast<unsigned>(data.size()), data.data(), &error, p()),
      RESULT_BAD_RESPONSE);
  EXPECT_EQ(field.Sent().size(), 1u);
  EXPECT_FALSE(SessionOf(p()).ev1());
}

}  // namespace
