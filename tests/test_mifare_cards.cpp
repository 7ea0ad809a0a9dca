// The ISO14443A commands end to end against the emulated Mifare cards and the reader's memories.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/deck.h"
#include "iso14443a/access_conditions.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using nlohmann::json;
using vorlex::sim::Bytes;
using vorlex::test::Hex;

constexpr int kCom = 22;
// The card error codes of the emulated reader (after status 0x10).
constexpr unsigned char kNoAnswer = 0x01, kNotSelected = 0x02, kAuthFailed = 0x03, kNotAuthenticated = 0x04,
                        kAccessDenied = 0x05, kNotValueBlock = 0x06, kBadBlock = 0x07;
constexpr int kKeyA = 0x60, kKeyB = 0x61;

json Deck(json cards) { return json{{"reader", {{"mode", "iso14443a"}}}, {"cards", std::move(cards)}}; }

json Classic1K() {
  return {{"kind", "mifare_classic_1k"},
          {"uid", "3A 5C 7E 91"},
          {"blocks",
           {{"5", "64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA"},
            {"7", "A0 A1 A2 A3 A4 A5 FF 07 80 69 B0 B1 B2 B3 B4 B5"},
            // Sector 2: data blocks under 100 (read A|B, write B), trailer under 011 (keys by B).
            {"11", "C0 C1 C2 C3 C4 C5 78 77 88 00 D0 D1 D2 D3 D4 D5"}}}};
}

std::string H(const unsigned char* p, size_t n) { return Hex(Bytes(p, p + n)); }

class MifareCards : public ::testing::Test {
 protected:
  explicit MifareCards(json deck = Deck(json::array({Classic1K()})))
      : r(kCom, vorlex::sim::BuildReader(deck)) {}
  void SetUp() override {
    ASSERT_EQ(r.Open(), RESULT_OK);
    adr = r.adr;
  }

  // The SAK, or -status when a step fails; `uid` gets the UID bytes without cascade tags.
  int Activate(Bytes* uid = nullptr, int mode = 0x26) {
    return vorlex::test::ActivateTypeA(&adr, port, mode, &err, uid);
  }
  int AuthKey(int type, int block, Bytes key) {
    return ISO14443AAuthKey(&adr, type, block, key.data(), &err, port);
  }
  int Read(int block, unsigned char* out) { return ISO14443ARead(&adr, block, out, &err, port); }

  vorlex::test::SerialReader r;
  const int port = r.port();  // the index the library reaches the reader under
  unsigned char adr = 0, err = 0;
  const Bytes transport_key = Bytes(6, 0xFF), key_a1 = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
};

TEST_F(MifareCards, CardsGoThroughTheirCascadeLevels) {
  struct Case {
    json card;
    const char* atqa;
    std::vector<unsigned char> saks;  // one per level
    const char* uid;
  } cases[] = {
      {Classic1K(), "04 00", {0x08}, "3A 5C 7E 91"},
      {{{"kind", "mifare_classic_1k"}, {"uid", "04 11 22 33 44 55 66"}},
       "44 00",
       {0x04, 0x08},
       "04 11 22 33 44 55 66"},
      {{{"kind", "mifare_classic_4k"}, {"uid", "04 A2 19 3B 6C 58 80"}},
       "42 00",
       {0x04, 0x18},
       "04 A2 19 3B 6C 58 80"},
      {{{"kind", "mifare_classic_4k"}, {"uid", "1E 2D 3C 4B"}}, "02 00", {0x18}, "1E 2D 3C 4B"},
      {{{"kind", "mifare_ultralight"}, {"uid", "04 15 9E 2A 7C 31 80"}},
       "44 00",
       {0x04, 0x00},
       "04 15 9E 2A 7C 31 80"},
  };
  int com = 40;
  for (const Case& c : cases) {
    vorlex::test::SerialReader one(com, vorlex::sim::BuildReader(Deck(json::array({c.card}))));
    ASSERT_EQ(one.Open(), RESULT_OK);
    unsigned char a = one.adr, atqa[2], part[4], sak = 0;
    ASSERT_EQ(ISO14443ARequest(&a, 0x26, atqa, &err, one.port()), RESULT_OK);
    EXPECT_EQ(H(atqa, 2), c.atqa) << c.uid;
    Bytes uid;
    ASSERT_EQ(ISO14443AAnticollLevel1(&a, 0, part, &err, one.port()), RESULT_OK);
    ASSERT_EQ(ISO14443ASelectLevel1(&a, part, &sak, &err, one.port()), RESULT_OK);
    EXPECT_EQ(sak, c.saks[0]) << c.uid;
    if (c.saks.size() == 2) {
      EXPECT_EQ(part[0], 0x88) << "the cascade tag leads a level that is not the last";
      uid.assign(part + 1, part + 4);
      ASSERT_EQ(ISO14443AAnticollLevel2(&a, 0, part, &err, one.port()), RESULT_OK);
      ASSERT_EQ(ISO14443ASelectLevel2(&a, part, &sak, &err, one.port()), RESULT_OK);
      EXPECT_EQ(sak, c.saks[1]) << c.uid;
    }
    uid.insert(uid.end(), part, part + 4);
    EXPECT_EQ(Hex(uid), c.uid);
    // Level 3 has no card left to answer.
    EXPECT_EQ(ISO14443AAnticollLevel3(&a, 0, part, &err, one.port()), 0x10);
    EXPECT_EQ(err, kNoAnswer);
    ++com;
  }
}

TEST_F(MifareCards, WrongKeyFailsAndEndsTheSelection) {
  unsigned char block[16];
  ASSERT_EQ(Activate(), 0x08);
  EXPECT_EQ(AuthKey(kKeyA, 4, transport_key), 0x10) << "sector 1 has key A A0..A5";
  EXPECT_EQ(err, kAuthFailed);
  EXPECT_EQ(Read(4, block), 0x10);
  EXPECT_EQ(err, kNotSelected) << "a failed authentication deselects the card";
  ASSERT_EQ(Activate(), 0x08);
  EXPECT_EQ(AuthKey(kKeyA, 4, key_a1), RESULT_OK);
  EXPECT_EQ(Read(4, block), RESULT_OK);
}

TEST_F(MifareCards, WrittenBlockReadsBack) {
  unsigned char data[16], back[16];
  for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(0xC0 + i);
  ASSERT_EQ(Activate(), 0x08);
  ASSERT_EQ(AuthKey(kKeyA, 6, key_a1), RESULT_OK);
  ASSERT_EQ(ISO14443AWrite(&adr, 6, data, &err, port), RESULT_OK);
  ASSERT_EQ(Read(6, back), RESULT_OK);
  EXPECT_EQ(H(back, 16), H(data, 16));
  unsigned char uid[4] = {0x3A, 0x5C, 0x7E, 0x91};
  EXPECT_EQ(ISO14443ACheckWrite(&adr, uid, kKeyA, 6, data, &err, port), 0x10)
      << "the reader's store holds the transport key, not A0..A5";
  ASSERT_EQ(Activate(), 0x08);
  ASSERT_EQ(AuthKey(kKeyA, 6, key_a1), RESULT_OK);
  EXPECT_EQ(Read(8, back), 0x10) << "sector 2 is not authenticated";
  EXPECT_EQ(err, kNotAuthenticated);
  EXPECT_EQ(Read(64, back), 0x10);
  EXPECT_EQ(err, kBadBlock) << "a 1K has 64 blocks";
  ASSERT_EQ(AuthKey(kKeyA, 0, transport_key), RESULT_OK);
  EXPECT_EQ(ISO14443AWrite(&adr, 0, data, &err, port), 0x10) << "the manufacturer block is read-only";
  EXPECT_EQ(err, kAccessDenied);
  ASSERT_EQ(Read(0, back), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(back, back + 7)), Hex({0x3A, 0x5C, 0x7E, 0x91, 0x3A ^ 0x5C ^ 0x7E ^ 0x91, 0x08, 0x04}));
}

TEST_F(MifareCards, TrailerAccessConditionsHold) {
  unsigned char data[16] = {}, back[16];
  ASSERT_EQ(Activate(), 0x08);
  // Sector 2: data blocks write only with key B; the trailer shows access bits, never key A.
  ASSERT_EQ(AuthKey(kKeyA, 8, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}), RESULT_OK);
  ASSERT_EQ(Read(8, back), RESULT_OK);
  EXPECT_EQ(ISO14443AWrite(&adr, 8, data, &err, port), 0x10);
  EXPECT_EQ(err, kAccessDenied);
  ASSERT_EQ(Read(11, back), RESULT_OK);
  EXPECT_EQ(H(back, 16), "00 00 00 00 00 00 78 77 88 00 00 00 00 00 00 00");
  ASSERT_EQ(AuthKey(kKeyB, 8, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5}), RESULT_OK);
  data[0] = 0x42;
  ASSERT_EQ(ISO14443AWrite(&adr, 8, data, &err, port), RESULT_OK);
  // Sector 1 keeps the transport conditions, under which key B is readable and so serves nothing.
  ASSERT_EQ(AuthKey(kKeyB, 4, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}), RESULT_OK);
  EXPECT_EQ(Read(4, back), 0x10);
  EXPECT_EQ(err, kAccessDenied);
  // A trailer with access bits that disagree with their inverse is refused.
  ASSERT_EQ(AuthKey(kKeyA, 7, key_a1), RESULT_OK);
  unsigned char broken[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07, 0x81, 0x69};
  EXPECT_EQ(ISO14443AWrite(&adr, 7, broken, &err, port), 0x10);
  ASSERT_EQ(Read(7, back), RESULT_OK);
  EXPECT_EQ(H(back + 6, 4), "FF 07 80 69");
}

TEST_F(MifareCards, ValueBlockIncrementedTransferredAndRead) {
  int v = 0, step = 25;
  unsigned char raw[16];
  ASSERT_EQ(Activate(), 0x08);
  ASSERT_EQ(AuthKey(kKeyA, 5, key_a1), RESULT_OK);
  ASSERT_EQ(ISO14443AReadValue(&adr, 5, &v, &err, port), RESULT_OK);
  EXPECT_EQ(v, 100);
  ASSERT_EQ(ISO14443AIncrement(&adr, 5, &step, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AReadValue(&adr, 5, &v, &err, port), RESULT_OK);
  EXPECT_EQ(v, 100) << "nothing changes before the transfer";
  ASSERT_EQ(ISO14443ATransfer(&adr, 5, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AReadValue(&adr, 5, &v, &err, port), RESULT_OK);
  EXPECT_EQ(v, 125);
  ASSERT_EQ(Read(5, raw), RESULT_OK);
  EXPECT_EQ(H(raw, 16), "7D 00 00 00 82 FF FF FF 7D 00 00 00 05 FA 05 FA");

  // Decrement into another block of the sector, in one command; restore copies.
  step = 130;
  ASSERT_EQ(ISO14443AValue(&adr, 0xC0, 5, &step, 6, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AReadValue(&adr, 6, &v, &err, port), RESULT_OK);
  EXPECT_EQ(v, -5);
  ASSERT_EQ(ISO14443ARestore(&adr, 5, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443ATransfer(&adr, 4, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AReadValue(&adr, 4, &v, &err, port), RESULT_OK);
  EXPECT_EQ(v, 125);
  int init = -2;
  ASSERT_EQ(ISO14443AInitValue(&adr, 6, &init, &err, port), RESULT_OK);
  ASSERT_EQ(Read(6, raw), RESULT_OK);
  EXPECT_EQ(H(raw, 16), "FE FF FF FF 01 00 00 00 FE FF FF FF 06 F9 06 F9");
  EXPECT_EQ(ISO14443ATransfer(&adr, 8, &err, port), 0x10) << "only within the authenticated sector";
  EXPECT_EQ(err, kNotAuthenticated);

  unsigned char plain[16] = {1, 2, 3};
  ASSERT_EQ(ISO14443AWrite(&adr, 4, plain, &err, port), RESULT_OK);
  EXPECT_EQ(ISO14443AIncrement(&adr, 4, &step, &err, port), 0x10);
  EXPECT_EQ(err, kNotValueBlock);
  EXPECT_EQ(ISO14443AReadValue(&adr, 4, &v, &err, port), 0x10);
  EXPECT_EQ(err, kNotValueBlock);
}

TEST_F(MifareCards, LoadedKeyServesTheStoredKeyAuthentications) {
  unsigned char block[16], uid[4] = {0x3A, 0x5C, 0x7E, 0x91};
  ASSERT_EQ(Activate(), 0x08);
  EXPECT_EQ(ISO14443AAuthentication(&adr, kKeyA, 4, &err, port), 0x10) << "the store still holds FF..FF";
  ASSERT_EQ(ISO14443ALoadKey(&adr, kKeyA, 1, (unsigned char*)key_a1.data(), &err, port), RESULT_OK);
  {
    std::lock_guard lock(r.reader().mutex());
    EXPECT_EQ(Hex(Bytes(r.reader().state().key_store[2].begin(), r.reader().state().key_store[2].end())),
              Hex(key_a1))
        << "key A of sector 1 lives in slot 2";
  }
  ASSERT_EQ(Activate(), 0x08);
  ASSERT_EQ(ISO14443AAuthentication(&adr, kKeyA, 4, &err, port), RESULT_OK);
  ASSERT_EQ(Read(4, block), RESULT_OK);
  // Authentication2 names the slot itself.
  ASSERT_EQ(ISO14443AAuthentication2(&adr, kKeyA, 2, 6, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AAuthentication2(&adr, kKeyA, 0, 0, &err, port), RESULT_OK) << "slot 0: transport key";
  // The check of a written block authenticates with the stored key too.
  ASSERT_EQ(ISO14443AAuthentication(&adr, kKeyA, 4, &err, port), RESULT_OK);
  ASSERT_EQ(Read(4, block), RESULT_OK);
  EXPECT_EQ(ISO14443ACheckWrite(&adr, uid, kKeyA, 4, block, &err, port), RESULT_OK);
  block[3] ^= 1;
  EXPECT_EQ(ISO14443ACheckWrite(&adr, uid, kKeyA, 4, block, &err, port), 0x10);
  EXPECT_EQ(err, 0x09);
  // A slot or key type the store does not have is refused by the reader.
  EXPECT_EQ(ISO14443ALoadKey(&adr, kKeyB, 16, (unsigned char*)key_a1.data(), &err, port), 0x04);
  EXPECT_EQ(ISO14443ALoadKey(&adr, 0x00, 1, (unsigned char*)key_a1.data(), &err, port), 0x04);
}

TEST_F(MifareCards, E2MemoryKeepsWhatIsWritten) {
  unsigned char data[16], back[16] = {};
  for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(ISO14443AWriteE2(&adr, 0xF0, 16, data, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AReadE2(&adr, 0xF0, 16, back, &err, port), RESULT_OK);
  EXPECT_EQ(H(back, 16), H(data, 16));
  EXPECT_EQ(ISO14443AWriteE2(&adr, 0xF1, 16, data, &err, port), 0x04) << "beyond the 256 bytes";
  EXPECT_EQ(ISO14443AReadE2(&adr, 0xF1, 16, back, &err, port), 0x04);
}

class MifareField : public MifareCards {
 protected:
  MifareField()
      : MifareCards(Deck(json::array({{{"kind", "mifare_ultralight"}, {"uid", "04 15 9E 2A 7C 31 80"}},
                                      Classic1K(),
                                      {{"kind", "mifare_classic_4k"}, {"uid", "04 A2 19 3B 6C 58 80"}}}))) {}
};

// One card per activation, lowest UID bytes first; a halted card answers only a wake-up.
TEST_F(MifareField, CardsAreActivatedOneAtATimeInUidOrder) {
  Bytes uid;
  ASSERT_EQ(Activate(&uid), 0x08);
  EXPECT_EQ(Hex(uid), "3A 5C 7E 91");
  ASSERT_EQ(Activate(&uid), 0x08) << "not halted: it wins again";
  ASSERT_EQ(ISO14443AHalt(&adr, &err, port), RESULT_OK);
  ASSERT_EQ(Activate(&uid), 0x00);
  EXPECT_EQ(Hex(uid), "04 15 9E 2A 7C 31 80");
  ASSERT_EQ(ISO14443AHalt(&adr, &err, port), RESULT_OK);
  ASSERT_EQ(Activate(&uid), 0x18);
  EXPECT_EQ(Hex(uid), "04 A2 19 3B 6C 58 80");
  ASSERT_EQ(ISO14443AHalt(&adr, &err, port), RESULT_OK);
  EXPECT_EQ(ISO14443AHalt(&adr, &err, port), 0x10);
  EXPECT_EQ(err, kNotSelected);
  EXPECT_EQ(Activate(), -0x10) << "every card halted: a request finds none";
  EXPECT_EQ(err, kNoAnswer);
  ASSERT_EQ(Activate(&uid, 0x52), 0x08) << "a wake-up reaches halted cards";
  // The ATQA of several cards overlay.
  unsigned char atqa[2];
  ASSERT_EQ(ISO14443ARequest(&adr, 0x52, atqa, &err, port), RESULT_OK);
  EXPECT_EQ(H(atqa, 2), "46 00");
}

TEST_F(MifareField, UltralightPagesWriteAndReadFourAtATime) {
  unsigned char uid[7], page[4] = {0xDE, 0xAD, 0xBE, 0xEF}, back[16];
  unsigned char atqa[2];
  ASSERT_EQ(ISO14443ARequest(&adr, 0x26, atqa, &err, port), RESULT_OK);
  ASSERT_EQ(ISO14443AULAnticoll(&adr, 0, uid, &err, port), RESULT_OK);
  EXPECT_EQ(H(uid, 7), "04 15 9E 2A 7C 31 80") << "the 7-byte card, past the lower 4-byte one";
  ASSERT_EQ(ISO14443AULWrite(&adr, 5, page, &err, port), RESULT_OK);
  ASSERT_EQ(Read(4, back), RESULT_OK);
  EXPECT_EQ(H(back + 4, 4), "DE AD BE EF");
  ASSERT_EQ(Read(15, back), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(back + 4, back + 8)), Hex({0x04, 0x15, 0x9E, 0x88 ^ 0x04 ^ 0x15 ^ 0x9E}))
      << "rolls over to page 0";
  EXPECT_EQ(ISO14443AULWrite(&adr, 1, page, &err, port), 0x10) << "UID pages are read-only";
  EXPECT_EQ(err, kAccessDenied);
  // Lock bit for page 5 (lock byte 0, bit 5), then the page refuses.
  unsigned char lock_page5[4] = {0, 0, 0x20, 0};
  ASSERT_EQ(ISO14443AULWrite(&adr, 2, lock_page5, &err, port), RESULT_OK);
  EXPECT_EQ(ISO14443AULWrite(&adr, 5, page, &err, port), 0x10);
  EXPECT_EQ(ISO14443AULWrite(&adr, 6, page, &err, port), RESULT_OK);
  EXPECT_EQ(Read(16, back), 0x10);
  EXPECT_EQ(err, kBadBlock);
  EXPECT_EQ(AuthKey(kKeyA, 4, transport_key), 0x10) << "an Ultralight has no keys";
}

TEST_F(MifareField, TransparentChannelNeedsASelectedCardThatSpeaks) {
  unsigned char block[2] = {0xE0, 0x50}, resp[251], len = 16;
  EXPECT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp, &err, port), 0x10);
  EXPECT_EQ(err, kNotSelected);
  ASSERT_EQ(Activate(), 0x08);
  EXPECT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp, &err, port), 0x10);
  EXPECT_EQ(err, kNoAnswer) << "a Mifare Classic has no ISO14443-4";
  EXPECT_EQ(len, 16);
}

// A type A card of another kind joins the field through the family and hears the transparent channel.
class EchoCard : public vorlex::sim::TypeACard {
 public:
  Bytes uid() const override { return {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}; }
  std::array<uint8_t, 2> atqa() const override { return {0x84, 0x00}; }
  uint8_t sak() const override { return 0x20; }
  std::optional<Bytes> Transceive(const Bytes& block, uint8_t option1, uint8_t option2) override {
    if (block.empty()) return std::nullopt;  // silent
    Bytes answer{option1, option2};
    answer.insert(answer.end(), block.begin(), block.end());
    return answer;
  }
};

TEST(TypeAField, TenByteUidThroughThreeLevelsAndTheTransparentChannel) {
  auto reader = vorlex::sim::BuildReader(Deck(json::array()));
  vorlex::sim::Iso14443A(*reader).AddCard(std::make_shared<EchoCard>());
  EXPECT_THROW(vorlex::sim::Iso14443A(*reader).AddCard(std::make_shared<EchoCard>()), std::runtime_error)
      << "a UID is in the field once";
  vorlex::test::SerialReader r(24, reader);
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr, err = 0, atqa[2], part[4], sak = 0;
  ASSERT_EQ(ISO14443ARequest(&adr, 0x26, atqa, &err, r.port()), RESULT_OK);
  const struct {
    int(VORLEX_CALL* anticoll)(unsigned char*, int, unsigned char*, unsigned char*, int);
    int(VORLEX_CALL* select)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int);
    const char* bytes;
    unsigned char sak;
  } levels[] = {{ISO14443AAnticollLevel1, ISO14443ASelectLevel1, "88 01 02 03", 0x04},
                {ISO14443AAnticollLevel2, ISO14443ASelectLevel2, "88 04 05 06", 0x04},
                {ISO14443AAnticollLevel3, ISO14443ASelectLevel3, "07 08 09 0A", 0x20}};
  for (const auto& level : levels) {
    ASSERT_EQ(level.anticoll(&adr, 0, part, &err, r.port()), RESULT_OK);
    EXPECT_EQ(H(part, 4), level.bytes);
    ASSERT_EQ(level.select(&adr, part, &sak, &err, r.port()), RESULT_OK);
    EXPECT_EQ(sak, level.sak);
  }
  unsigned char block[3] = {0x02, 0x00, 0xA4}, resp[251], len = 3;
  ASSERT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 3, &len, block, resp, &err, r.port()), RESULT_OK);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(H(resp, 5), "CF 0F 02 00 A4");
  EXPECT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 0, &len, nullptr, resp, &err, r.port()), 0x10);
  EXPECT_EQ(err, kNoAnswer) << "a silent card";
  // A select with bytes no card has finds none, and sends the card back to idle.
  ASSERT_EQ(ISO14443ARequest(&adr, 0x26, atqa, &err, r.port()), RESULT_OK);
  part[0] = 0x99;
  EXPECT_EQ(ISO14443ASelectLevel1(&adr, part, &sak, &err, r.port()), 0x10);
  EXPECT_EQ(err, kNoAnswer);
  EXPECT_EQ(ISO14443AAnticollLevel1(&adr, 0, part, &err, r.port()), 0x10);
}

TEST(AccessBits, EncodeAndDecodeAgreeAndInconsistentBitsAreRefused) {
  using namespace vorlex::sim::iso14443a;
  for (uint8_t data = 0; data < 8; ++data)
    for (uint8_t trailer = 0; trailer < 8; ++trailer) {
      const Conditions c{data, static_cast<uint8_t>(7 - data), data, trailer};
      const auto bytes = EncodeAccessBits(c);
      EXPECT_EQ(DecodeAccessBits(bytes[0], bytes[1], bytes[2]), c);
      EXPECT_FALSE(DecodeAccessBits(bytes[0] ^ 0x01, bytes[1], bytes[2]));
      EXPECT_FALSE(DecodeAccessBits(bytes[0], bytes[1] ^ 0x80, bytes[2]));
    }
  EXPECT_EQ(DecodeAccessBits(0xFF, 0x07, 0x80), (Conditions{0, 0, 0, 1})) << "transport configuration";
}

}  // namespace
