// The library's EV2 sessions end to end against the emulator's DESFire EV3 card and NTAG 424 DNA
// tag: data in the three communication modes, NonFirst in the same transaction, and the answers
// the library must refuse (a spoiled MAC or cipher text, a counter at its end): 0x33, nothing
// written, the session over.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "activated_card.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "desfire/ev2_channel.h"
#include "ev3_card.h"
#include "ntag424/ntag424_tag.h"

namespace {

using vorlex::desfire::SessionOf;
using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
namespace card = vorlex::sim::desfire;
namespace tag = vorlex::sim::ntag424;

unsigned char kKey1[16];
unsigned char kApp[3] = {0x01, 0x02, 0x03};

std::shared_ptr<card::DesfireCard> MakeCard() {
  std::memcpy(kKey1, vorlex::test::kEv3Key1, 16);
  auto c = vorlex::test::MakeEv3Card();
  c->set_ev1_authentication(false);
  return c;
}

class Ev3Session : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_SelectApplication(a(), 0, kApp, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_AuthenticateEV2First(a(), 0, 1, kKey1, &error, p()), RESULT_OK);
  }
  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  int Write(int file, int comm, const std::string& text) {
    return Desfire_WriteDataEx(a(), 0, file, comm, 4, static_cast<unsigned>(text.size()),
                               reinterpret_cast<const unsigned char*>(text.data()), &error, p());
  }
  // The read's result; `out` holds what the library handed over (0x77 bytes where it wrote none).
  int Read(int file, int comm, std::string& out) {
    unsigned char data[32];
    std::memset(data, 0x77, sizeof data);
    unsigned int n = 0;
    const int r = Desfire_ReadDataEx(a(), 0, file, comm, 4, 9, data, sizeof data, &n, &error, p());
    out.assign(reinterpret_cast<char*>(data), r == RESULT_OK ? n : 9);
    return r;
  }
  Bytes Stored(uint8_t file) {
    return field.WithCard([&] { return c->applications().at({1, 2, 3}).files.at(file).data; });
  }

  std::shared_ptr<card::DesfireCard> c = MakeCard();
  ActivatedCard field{62, c};
  unsigned char error = 0;
};

TEST_F(Ev3Session, DataInEveryModeAndNonFirstInTheSameTransaction) {
  for (int comm : {0, 1, 3}) {
    const int file = comm == 0 ? 1 : comm == 1 ? 2 : 3;
    EXPECT_EQ(Write(file, comm, "Hello EV3"), RESULT_OK) << comm;
    std::string got;
    EXPECT_EQ(Read(file, comm, got), RESULT_OK) << comm;
    EXPECT_EQ(got, "Hello EV3") << comm;
  }
  const auto card_ti = field.WithCard([&] { return c->ev2_session()->ti(); });
  const uint16_t counter = field.WithCard([&] { return c->ev2_session()->counter(); });
  EXPECT_EQ(SessionOf(p()).ev2_channel->counter(), counter);
  ASSERT_EQ(Desfire_AuthenticateEV2NonFirst(a(), 0, 1, kKey1, &error, p()), RESULT_OK);
  field.WithCard([&] {
    EXPECT_EQ(c->ev2_session()->ti(), card_ti);
    EXPECT_EQ(c->ev2_session()->counter(), counter) << "the counter goes on through NonFirst";
  });
  std::string got;
  EXPECT_EQ(Read(3, 3, got), RESULT_OK);
  EXPECT_EQ(got, "Hello EV3");
}

TEST_F(Ev3Session, SpoiledAnswersAndTheCounterEndGiveIntegrityErrors) {
  ASSERT_EQ(Write(3, 3, "Hello EV3"), RESULT_OK);
  struct Case {
    const char* name;
    card::Tamper tamper;
    int comm;
  } cases[] = {{"answer MAC", card::Tamper::kMac, 1}, {"cipher text", card::Tamper::kCiphertext, 3}};
  for (const Case& k : cases) {
    ASSERT_EQ(Desfire_AuthenticateEV2First(a(), 0, 1, kKey1, &error, p()), RESULT_OK);
    field.WithCard([&] { c->TamperNextAnswer(k.tamper); });
    std::string got;
    EXPECT_EQ(Read(k.comm == 1 ? 2 : 3, k.comm, got), RESULT_INTEGRITY_ERROR) << k.name;
    EXPECT_EQ(got, std::string(9, '\x77')) << k.name << ": nothing handed over";
    EXPECT_FALSE(SessionOf(p()).ev2()) << k.name;
  }
  // A write whose answer MAC is spoiled: the card wrote, the library says it cannot tell.
  ASSERT_EQ(Desfire_AuthenticateEV2First(a(), 0, 1, kKey1, &error, p()), RESULT_OK);
  field.WithCard([&] { c->TamperNextAnswer(card::Tamper::kMac); });
  EXPECT_EQ(Write(2, 1, "Spoiled!!"), RESULT_INTEGRITY_ERROR);

  // The counter at its end: refused before anything is sent.
  ASSERT_EQ(Desfire_AuthenticateEV2First(a(), 0, 1, kKey1, &error, p()), RESULT_OK);
  SessionOf(p()).ev2_channel->set_counter(0xFFFF);
  field.Sent();
  const Bytes before = Stored(1);
  EXPECT_EQ(Write(1, 0, "Too late!"), RESULT_INTEGRITY_ERROR);
  EXPECT_TRUE(field.Sent().empty()) << "nothing sent";
  EXPECT_EQ(Stored(1), before);
  EXPECT_FALSE(SessionOf(p()).ev2());
}

// The tag personalised through the exports, then three taps read and checked offline.
TEST(Ntag424Session, PersonalisedTagsUrlsVerifyOffline) {
  auto t = std::make_shared<tag::Ntag424Tag>(Bytes{0x04, 0xDE, 0x5F, 0x1E, 0xAC, 0xC0, 0x40});
  ActivatedCard field{63, t};
  ASSERT_EQ(field.Activate(), 0x20);
  unsigned char a = field.r.adr, error = 0, ats[256];
  const int p = field.r.port();
  ASSERT_EQ(Desfire_Rats(&a, 0, ats, &error, p), RESULT_OK);
  ASSERT_EQ(Ntag424_SelectApplication(&a, 0, &error, p), RESULT_OK);
  unsigned char zero[16] = {}, key0[16], meta[16], file[16];
  for (int i = 0; i < 16; ++i) {
    key0[i] = static_cast<unsigned char>(i);
    meta[i] = static_cast<unsigned char>(0xA0 + i);
    file[i] = static_cast<unsigned char>(0x51 * i + 3);
  }
  ASSERT_EQ(Ntag424_AuthenticateEV2First(&a, 0, 0, zero, &error, p), RESULT_OK);
  // An NDEF message https://x.example/?e=<32>&c=<16> (PICC data at 24, MAC at 59).
  std::string url = "x.example/?e=" + std::string(32, '0') + "&c=" + std::string(16, '0');
  Bytes ndef = {0x00, static_cast<uint8_t>(url.size() + 5), 0xD1,
                0x01, static_cast<uint8_t>(url.size() + 1), 0x55,
                0x04};
  ndef.insert(ndef.end(), url.begin(), url.end());
  ASSERT_EQ(Ntag424_WriteData(&a, 0, 2, 0, 0, ndef.data(), static_cast<unsigned>(ndef.size()), &error, p),
            RESULT_OK);
  const unsigned picc_at = 7 + 13, mac_at = picc_at + 32 + 3;
  unsigned char settings[] = {0x40, 0x00, 0xE0, 0xC1, 0xF1, 0x21, picc_at, 0, 0, picc_at, 0, 0, mac_at, 0, 0};
  ASSERT_EQ(Ntag424_ChangeFileSettings(&a, 0, 2, settings, sizeof settings, &error, p), RESULT_OK);
  ASSERT_EQ(Ntag424_ChangeKey(&a, 0, 2, meta, 1, zero, &error, p), RESULT_OK);
  ASSERT_EQ(Ntag424_ChangeKey(&a, 0, 1, file, 1, zero, &error, p), RESULT_OK);
  ASSERT_EQ(Ntag424_ChangeKey(&a, 0, 0, key0, 1, zero, &error, p), RESULT_OK);
  EXPECT_EQ(Ntag424_AuthenticateEV2First(&a, 0, 0, zero, &error, p), 0xAE);

  for (unsigned tap = 1; tap <= 3; ++tap) {
    ASSERT_EQ(Ntag424_SelectApplication(&a, 0, &error, p), RESULT_OK);
    unsigned char data[256];
    unsigned int n = 0;
    ASSERT_EQ(Ntag424_ReadData(&a, 0, 2, 0, 0, 0, data, sizeof data, &n, &error, p), RESULT_OK);
    ASSERT_EQ(n, 256u);
    const std::string seen(reinterpret_cast<char*>(data) + 7, url.size());
    unsigned char picc[16], mac[8], uid[7];
    for (int i = 0; i < 16; ++i)
      picc[i] = static_cast<unsigned char>(std::stoul(seen.substr(13 + 2 * i, 2), nullptr, 16));
    for (int i = 0; i < 8; ++i)
      mac[i] = static_cast<unsigned char>(std::stoul(seen.substr(48 + 2 * i, 2), nullptr, 16));
    int uid_len = 0;
    unsigned int counter = 0;
    ASSERT_EQ(Ntag424_DecryptPiccData(meta, picc, 16, uid, &uid_len, &counter), RESULT_OK);
    EXPECT_EQ(counter, tap);
    EXPECT_EQ(Bytes(uid, uid + 7), t->uid());
    const std::string input = seen.substr(13, 35);  // from the PICC data up to the MAC
    EXPECT_EQ(Ntag424_CheckSdmMac(file, uid, 7, counter, reinterpret_cast<const unsigned char*>(input.data()),
                                  static_cast<int>(input.size()), mac),
              RESULT_OK);
    mac[3] ^= 0x10;
    EXPECT_EQ(Ntag424_CheckSdmMac(file, uid, 7, counter, reinterpret_cast<const unsigned char*>(input.data()),
                                  static_cast<int>(input.size()), mac),
              RESULT_INTEGRITY_ERROR);
  }
}

}  // namespace
