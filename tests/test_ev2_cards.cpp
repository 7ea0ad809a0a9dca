// EV2 sessions end to end against the emulator's DESFire EV3 card and NTAG 424 DNA tag: files in
// the three communication modes, what a tampered answer MAC and a spent counter do, NonFirst's new
// keys within the same transaction, EV1 authentication switched off; and an NTAG 424 personalised
// (keys changed from the factory's, SDM on), its URL read three times with the counter counting up
// and each read verified offline, a URL with one hex digit changed in each field refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "activated_card.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "desfire/ev2_channel.h"
#include "ntag424/ntag424_tag.h"

namespace {

using vorlex::desfire::SessionOf;
using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
using vorlex::test::Hex;
namespace card = vorlex::sim::desfire;
namespace tag = vorlex::sim::ntag424;

constexpr int kPlain = 0, kMaced = 1, kEnciphered = 3;

Bytes Key16(uint8_t seed) {
  Bytes k(16);
  for (size_t i = 0; i < 16; ++i) k[i] = static_cast<uint8_t>(seed * 17 + i * 29 + 3);
  return k;
}

card::CardKey CardKeyOf(const Bytes& b) {
  card::CardKey k;
  std::copy(b.begin(), b.end(), k.bytes.begin());
  return k;
}

const Bytes kUid = {0x04, 0x5D, 0x21, 0x8A, 0x3C, 0x29, 0x80};
unsigned char kApp[3] = {0x01, 0x02, 0x03};

// An EV3 card with one AES application 01 02 03 (key 0, key 1) and files 1 plain, 2 MACed, 3
// enciphered, read and written with key 1.
std::shared_ptr<card::DesfireCard> MakeEv3Card() {
  auto c = std::make_shared<card::DesfireCard>(kUid, card::Key{});
  c->set_ev3(true);
  card::Application app;
  app.aid = {kApp[0], kApp[1], kApp[2]};
  app.key_type = card::KeyType::kAes;
  app.keys = {CardKeyOf(Key16(0)), CardKeyOf(Key16(1))};
  for (uint8_t no : {1, 2, 3}) {
    card::File f;
    f.comm = no == 1 ? 0 : no == 2 ? 1 : 3;
    f.access = 0x1110;
    f.data.assign(128, 0);
    app.files[no] = f;
  }
  c->applications()[app.aid] = app;
  return c;
}

class Ev3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_SelectApplication(a(), 0, kApp, &error, p()), RESULT_OK);
  }
  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  int First(int key_no) {
    Bytes k = Key16(static_cast<uint8_t>(key_no));
    return Desfire_AuthenticateEV2First(a(), 0, key_no, k.data(), &error, p());
  }
  Bytes Read(int file, int mode, unsigned n, int* result) {
    Bytes out(256, 0xEE);
    unsigned int got = 0;
    *result = Desfire_ReadDataEx(a(), 0, file, mode, 0, n, out.data(), static_cast<unsigned>(out.size()),
                                 &got, &error, p());
    out.resize(*result == RESULT_OK ? got : 0);
    return out;
  }
  card::File& CardFile(uint8_t no) { return card->applications()[{kApp[0], kApp[1], kApp[2]}].files[no]; }

  std::shared_ptr<card::DesfireCard> card = MakeEv3Card();
  ActivatedCard field{74, card};
  unsigned char error = 0x77;
};

TEST_F(Ev3, FilesInEveryModeOverEv2) {
  ASSERT_EQ(First(1), RESULT_OK);
  for (int file : {1, 2, 3}) {
    SCOPED_TRACE(file);
    const int mode = file == 1 ? kPlain : file == 2 ? kMaced : kEnciphered;
    // More than one frame's worth, both ways.
    Bytes data = Key16(static_cast<uint8_t>(file));
    for (int i = 0; i < 5; ++i) data.insert(data.end(), data.begin(), data.begin() + 16);
    ASSERT_EQ(Desfire_WriteDataEx(a(), 0, file, mode, 0, static_cast<unsigned>(data.size()), data.data(),
                                  &error, p()),
              RESULT_OK);
    int r = 0;
    EXPECT_EQ(Hex(Read(file, mode, static_cast<unsigned>(data.size()), &r)), Hex(data));
    EXPECT_EQ(r, RESULT_OK);
    EXPECT_EQ(Hex(Bytes(CardFile(static_cast<uint8_t>(file)).data.begin(),
                        CardFile(static_cast<uint8_t>(file)).data.begin() + static_cast<long>(data.size()))),
              Hex(data));
  }
  // Commands without a mode of their own are MACed, and the card's real UID comes enciphered.
  unsigned char ids[32], count = 0, uid[7];
  ASSERT_EQ(Desfire_GetFileIDs(a(), 0, ids, &count, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(ids, ids + count)), "01 02 03");
  ASSERT_EQ(Desfire_GetCardUID(a(), 0, uid, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(uid, uid + 7)), Hex(kUid));
  // Both sides counted the same commands.
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(),
            field.WithCard([&] { return card->ev2_session()->counter(); }));
}

TEST_F(Ev3, ATamperedAnswerMacOrASpentCounterGives0x33AndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"answer MAC", [&] { field.WithCard([&] { card->TamperNextAnswer(card::Tamper::kMac); }); }},
      {"enciphered answer",
       [&] { field.WithCard([&] { card->TamperNextAnswer(card::Tamper::kCiphertext); }); }},
      {"counter at its end",
       [&] {
         SessionOf(p()).ev2_channel->set_counter(0xFFFF);
         field.WithCard([&] { card->set_command_counter(0xFFFF); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(First(1), RESULT_OK);
    const Bytes data = Key16(9);
    ASSERT_EQ(Desfire_WriteDataEx(a(), 0, 3, kEnciphered, 0, 16, data.data(), &error, p()), RESULT_OK);
    c.spoil();
    int r = 0;
    Bytes out(16, 0x5A);
    unsigned int got = 0x1234;
    r = Desfire_ReadDataEx(a(), 0, 3, kEnciphered, 0, 16, out.data(), 16, &got, &error, p());
    EXPECT_EQ(r, RESULT_INTEGRITY_ERROR);
    EXPECT_EQ(Hex(out), Hex(Bytes(16, 0x5A))) << "nothing written";
    EXPECT_EQ(got, 0x1234u);
    EXPECT_FALSE(SessionOf(p()).ev2()) << "the session ended";
    // The card's data are as they were.
    EXPECT_EQ(Hex(Bytes(CardFile(3).data.begin(), CardFile(3).data.begin() + 16)), Hex(data));
  }
}

// What the notes leave to the reader: NonFirst gives new session keys (from the new random numbers)
// and keeps TI and the command counter; the commands after it run on the new keys.
TEST_F(Ev3, NonFirstKeepsTheTransactionWithNewKeys) {
  ASSERT_EQ(First(1), RESULT_OK);
  unsigned char ids[32], count = 0;
  ASSERT_EQ(Desfire_GetFileIDs(a(), 0, ids, &count, &error, p()), RESULT_OK);
  ASSERT_EQ(Desfire_GetFileIDs(a(), 0, ids, &count, &error, p()), RESULT_OK);
  const Bytes ti(SessionOf(p()).ev2_channel->ti(), SessionOf(p()).ev2_channel->ti() + 4);
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(), 2);
  Bytes k0 = Key16(0);
  ASSERT_EQ(Desfire_AuthenticateEV2NonFirst(a(), 0, 0, k0.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(SessionOf(p()).ev2_channel->ti(), SessionOf(p()).ev2_channel->ti() + 4)), Hex(ti));
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(), 2);
  EXPECT_EQ(field.WithCard([&] { return card->ev2_session()->counter(); }), 2);
  ASSERT_EQ(Desfire_GetFileIDs(a(), 0, ids, &count, &error, p()), RESULT_OK);
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(), 3);
}

TEST_F(Ev3, EvOneAuthenticationSwitchedOffAndKeysChangedInEv2Form) {
  field.WithCard([&] { card->set_ev1_authentication(false); });
  Bytes k1 = Key16(1), k1_new = Key16(21), k0 = Key16(0), k0_new = Key16(20);
  EXPECT_EQ(Desfire_AuthenticateAES(a(), 0, 1, k1.data(), &error, p()), 0x9D);
  ASSERT_EQ(First(0), RESULT_OK);
  // Another key, XORed with its old value; then the key in use, which ends the session.
  ASSERT_EQ(Desfire_ChangeKeyEx(a(), 0, 1, DESFIRE_KEY_AES, k1_new.data(), 7, k1.data(), &error, p()),
            RESULT_OK);
  EXPECT_TRUE(SessionOf(p()).ev2());
  EXPECT_EQ(Desfire_ChangeKeyEx(a(), 0, 1, DESFIRE_KEY_2K3DES, k1_new.data(), 7, k1.data(), &error, p()),
            RESULT_BAD_PARAM);
  ASSERT_EQ(Desfire_ChangeKey(a(), 0, 0, nullptr, k0_new.data(), &error, p()), RESULT_OK);
  EXPECT_FALSE(SessionOf(p()).ev2());
  EXPECT_EQ(Desfire_AuthenticateEV2First(a(), 0, 1, k1_new.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_AuthenticateEV2First(a(), 0, 0, k0_new.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(Desfire_AuthenticateEV2First(a(), 0, 0, k0.data(), &error, p()), 0xAE) << "the old key is gone";
}

// ---- NTAG 424 DNA ----

class Ntag424 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    ASSERT_EQ(Ntag424_SelectApplication(a(), 0, &error, p()), RESULT_OK);
  }
  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  int First(int key_no, Bytes key) {
    return Ntag424_AuthenticateEV2First(a(), 0, key_no, key.data(), &error, p());
  }
  // An unauthenticated read of the whole NDEF file: a tap.
  std::string Tap() {
    unsigned char data[256];
    unsigned int n = 0;
    EXPECT_EQ(Ntag424_ReadData(a(), 0, 2, kPlain, 0, 0, data, sizeof data, &n, &error, p()), RESULT_OK);
    return std::string(reinterpret_cast<char*>(data), n);
  }

  std::shared_ptr<tag::Ntag424Tag> tag_ = std::make_shared<tag::Ntag424Tag>(kUid);
  ActivatedCard field{75, tag_};
  unsigned char error = 0x77;
  const Bytes factory = Bytes(16, 0x00);
  const Bytes app_key = Key16(30), file_key = Key16(31), meta_key = Key16(32), counter_key = Key16(33);
};

Bytes FromHexText(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Verifies one URL offline: PICC data under the meta-read key, the MAC under the file-read key over
// the ASCII from the PICC data to the MAC.
int Verify(const std::string& url, size_t picc_at, size_t mac_at, const Bytes& meta_key,
           const Bytes& file_key, unsigned int* counter) {
  const Bytes picc = FromHexText(url.substr(picc_at, 32)), mac = FromHexText(url.substr(mac_at, 16));
  unsigned char uid[7];
  int uid_len = 0;
  const int r = Ntag424_DecryptPiccData(meta_key.data(), picc.data(), 16, uid, &uid_len, counter);
  if (r != RESULT_OK) return r;
  EXPECT_EQ(Hex(Bytes(uid, uid + 7)), Hex(kUid));
  const std::string input = url.substr(picc_at, mac_at - picc_at);
  return Ntag424_CheckSdmMac(file_key.data(), uid, uid_len, *counter,
                             reinterpret_cast<const unsigned char*>(input.data()),
                             static_cast<int>(input.size()), mac.data());
}

TEST_F(Ntag424, PersonalisedThenThreeTapsEachVerifiedOffline) {
  // The URL template: NLEN, an NDEF URI record (https://), the placeholders the tag fills in.
  const std::string url = "sdm.example.com/t?e=" + std::string(32, '0') + "&c=" + std::string(16, '0');
  Bytes file = {0x00, static_cast<uint8_t>(5 + url.size()), 0xD1,
                0x01, static_cast<uint8_t>(1 + url.size()), 0x55,
                0x04};
  const size_t url_at = file.size();
  file.insert(file.end(), url.begin(), url.end());
  const size_t picc_at = url_at + 20, mac_at = picc_at + 32 + 3;

  ASSERT_EQ(First(0, factory), RESULT_OK);
  ASSERT_EQ(
      Ntag424_WriteData(a(), 0, 2, kPlain, 0, file.data(), static_cast<unsigned>(file.size()), &error, p()),
      RESULT_OK);
  Bytes k1 = file_key, k2 = meta_key, k3 = counter_key;
  for (auto [no, key] : {std::pair<int, Bytes*>{1, &k1}, {2, &k2}, {3, &k3}})
    ASSERT_EQ(Ntag424_ChangeKey(a(), 0, no, key->data(), 1, const_cast<unsigned char*>(factory.data()),
                                &error, p()),
              RESULT_OK);
  // SDM on, plain file, read and write free, change with key 0; UID and counter in the PICC data
  // under key 2, the MAC under key 1 over the ASCII from the PICC data on, the counter read with key 3.
  auto le24 = [](size_t v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  };
  Bytes settings = {0x40, 0x00, 0xE0, 0xC1, 0xF3, 0x21};
  for (size_t offset : {picc_at, picc_at, mac_at}) {
    const Bytes b = le24(offset);
    settings.insert(settings.end(), b.begin(), b.end());
  }
  ASSERT_EQ(
      Ntag424_ChangeFileSettings(a(), 0, 2, settings.data(), static_cast<int>(settings.size()), &error, p()),
      RESULT_OK);
  unsigned char read_back[64];
  int n = 0;
  ASSERT_EQ(Ntag424_GetFileSettings(a(), 0, 2, read_back, sizeof read_back, &n, &error, p()), RESULT_OK);
  ASSERT_GE(n, 7);
  EXPECT_EQ(read_back[1], 0x40) << "SDM on";
  Bytes k0 = app_key;
  ASSERT_EQ(Ntag424_ChangeKey(a(), 0, 0, k0.data(), 1, nullptr, &error, p()), RESULT_OK);
  EXPECT_FALSE(SessionOf(p()).ev2()) << "a new key 0 ends the session";
  EXPECT_EQ(First(0, factory), 0xAE) << "the factory key is gone";
  ASSERT_EQ(Ntag424_SelectApplication(a(), 0, &error, p()), RESULT_OK);

  std::string last;
  for (unsigned int tap = 1; tap <= 3; ++tap) {
    SCOPED_TRACE(tap);
    const std::string data = Tap();
    ASSERT_GT(data.size(), mac_at + 16);
    unsigned int counter = 0;
    EXPECT_EQ(Verify(data, picc_at, mac_at, meta_key, file_key, &counter), RESULT_OK);
    EXPECT_EQ(counter, tap);
    EXPECT_NE(data, last);
    last = data;
  }
  // One hex digit changed in each field: the PICC data no longer decipher to a sound tag byte, or
  // their MAC no longer holds; a changed MAC does not hold.
  for (size_t at : {picc_at + 5, mac_at + 9}) {
    SCOPED_TRACE(at);
    std::string spoiled = last;
    spoiled[at] = spoiled[at] == '0' ? '1' : '0';
    unsigned int counter = 0;
    EXPECT_NE(Verify(spoiled, picc_at, mac_at, meta_key, file_key, &counter), RESULT_OK);
  }
  // The tag counted the three taps; only key 3 may read its counter.
  ASSERT_EQ(First(3, counter_key), RESULT_OK);
  unsigned int counter = 0;
  ASSERT_EQ(Ntag424_GetFileCounters(a(), 0, 2, &counter, &error, p()), RESULT_OK);
  EXPECT_EQ(counter, 3u);
  unsigned char uid[7];
  ASSERT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(uid, uid + 7)), Hex(kUid));
}

TEST_F(Ntag424, TamperedAnswersAndASpentCounterEndTheSession) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"answer MAC", [&] { field.WithCard([&] { tag_->TamperNextAnswer(tag::Tamper::kMac); }); }},
      {"enciphered answer",
       [&] { field.WithCard([&] { tag_->TamperNextAnswer(tag::Tamper::kCiphertext); }); }},
      {"counter at its end",
       [&] {
         SessionOf(p()).ev2_channel->set_counter(0xFFFF);
         field.WithCard([&] { tag_->set_command_counter(0xFFFF); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(First(0, factory), RESULT_OK);
    c.spoil();
    unsigned char uid[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), RESULT_INTEGRITY_ERROR);
    EXPECT_EQ(Hex(Bytes(uid, uid + 7)), "EE EE EE EE EE EE EE");
    EXPECT_FALSE(SessionOf(p()).ev2());
  }
  // NonFirst keeps the tag's transaction too.
  ASSERT_EQ(First(0, factory), RESULT_OK);
  unsigned char uid[7];
  ASSERT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), RESULT_OK);
  Bytes zero = factory;
  ASSERT_EQ(Ntag424_AuthenticateEV2NonFirst(a(), 0, 1, zero.data(), &error, p()), RESULT_OK);
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(), 1);
  ASSERT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(uid, uid + 7)), Hex(kUid));
}

}  // namespace
