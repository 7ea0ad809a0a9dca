// EV2 sessions over the reader, with the card's answers scripted in the emulator in place of a
// card: NXP's worked examples replayed to the byte through the NTAG 424 DNA exports (the host's
// RndA given through the authentication's seam), and the DESFire native form held against a card
// side computed with OpenSSL: session keys, MACs, the counter, NonFirst, and what a spoiled answer
// or a spent counter does (RESULT_INTEGRITY_ERROR, nothing written, the session gone).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "activated_card.h"
#include "crypto_reference.h"
#include "desfire/authenticate_ev2.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "desfire/ev2_channel.h"

namespace {

using vorlex::desfire::CardSession;
using vorlex::desfire::Ev2Channel;
using vorlex::desfire::SessionOf;
using vorlex::sim::Answer;
using vorlex::test::ActivatedCard;
using vorlex::test::Bytes;
using vorlex::test::FromHex;
using vorlex::test::Hex;
using vorlex::test::SentBlock;
namespace card = vorlex::sim::desfire;

constexpr int kPlain = 0, kMaced = 1, kEnciphered = 3;

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Part(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

Bytes Rotated(const Bytes& b) {
  Bytes r(b.begin() + 1, b.end());
  r.push_back(b[0]);
  return r;
}

// The odd-indexed half of a CMAC, computed by OpenSSL.
Bytes Mac8(const Bytes& key, const Bytes& msg) {
  const Bytes full = vorlex::test::openssl::Cmac(true, key, msg);
  Bytes m;
  for (size_t i = 1; i < 16; i += 2) m.push_back(full[i]);
  return m;
}

Bytes Le16(unsigned v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

class Ev2Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    field.Sent();
  }
  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  CardSession& session() { return SessionOf(p()); }
  void Script(std::vector<Bytes> blocks) {
    for (Bytes& b : blocks) field.r.server().ScriptAnswer({Answer{0x00, std::move(b)}});
  }
  // An answer of the tag: data, then the status word 91 status.
  static Bytes Wrapped(const Bytes& data, uint8_t status) {
    Bytes b = Cat({0x0A, 0x00}, data);
    b.insert(b.end(), {0x91, status});
    return b;
  }
  static Bytes NativeAnswer(uint8_t status, const Bytes& data) { return Cat({0x0A, 0x00, status}, data); }
  void Start(const std::string& enc, const std::string& mac, const std::string& ti, uint16_t counter,
             uint8_t key_no = 0) {
    const Bytes e = FromHex(enc), m = FromHex(mac), t = FromHex(ti);
    session().StartEv2(key_no, std::make_unique<Ev2Channel>(e.data(), m.data(), t.data(), counter));
  }
  // A wrapped command joined from its chained blocks [pcb, CID, piece]: the APDU [90, INS, 00, 00,
  // Lc, data, 00]. Returns its data.
  static Bytes ApduData(const std::vector<SentBlock>& sent) {
    Bytes apdu;
    for (size_t i = 0; i < sent.size(); ++i) {
      const bool last = i + 1 == sent.size();
      EXPECT_EQ(sent[i].block[0] & 0x10, last ? 0 : 0x10) << "the chaining bit on all but the last";
      apdu.insert(apdu.end(), sent[i].block.begin() + 2, sent[i].block.end());
    }
    EXPECT_GE(apdu.size(), 6u);
    EXPECT_EQ(apdu[0], 0x90);
    EXPECT_EQ(apdu.back(), 0x00) << "Le";
    EXPECT_EQ(apdu[4] + 6u, apdu.size()) << "Lc";
    return Bytes(apdu.begin() + 5, apdu.end() - 1);
  }

  ActivatedCard field{
      73, std::make_shared<card::DesfireCard>(Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, card::Key{})};
  unsigned char error = 0x77;
  const Bytes zero_key = Bytes(16, 0x00);
};

// AN12196: AuthenticateEV2First with key 0, then WriteData of 128 bytes in the full mode over the
// session it opened.
TEST_F(Ev2Scripted, Ntag424AuthenticationAndWriteReplayTheApplicationNote) {
  const Bytes rnd_a = FromHex("13C5DB8A5930439FC3DEF9A4C675360F");
  Script({Wrapped(FromHex("A04C124213C186F22399D33AC2A30215"), 0xAF),
          Wrapped(FromHex("3FA64DB5446D1F34CD6EA311167F5E4985B89690C04A05F17FA7AB2F08120663"), 0x00)});
  ASSERT_EQ(
      vorlex::desfire::AuthenticateEv2(a(), 0, 0, zero_key.data(), &error, p(), true, true, rnd_a.data()),
      RESULT_OK);
  EXPECT_EQ(error, 0);
  auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Hex(sent[0].block), "0A 00 90 71 00 00 02 00 00 00");
  EXPECT_EQ(Hex(sent[1].block),
            Hex(Cat(Cat({0x0B, 0x00, 0x90, 0xAF, 0x00, 0x00, 0x20},
                        FromHex("35C3E05A752E0144BAC0DE51C1F22C56B34408A23D8AEA266CAB947EA8E0118D")),
                    {0x00})));
  ASSERT_TRUE(session().ev2());
  EXPECT_EQ(Hex(Bytes(session().ev2_channel->ti(), session().ev2_channel->ti() + 4)), "9D 00 C4 DF");
  EXPECT_EQ(session().ev2_channel->counter(), 0);

  Bytes data = FromHex(
      "0051D1014D550463686F6F73652E75726C2E636F6D2F6E7461673432343F653D30303030303030303030303030303030"
      "3030303030303030303030303030303026633D3030303030303030303030303030303000");
  data.resize(128, 0x00);
  // The APDU goes in blocks of the card's frame size (64: 60 bytes each), chained, each but the
  // last acknowledged; the tag MACs its answer.
  Script({Bytes{0xAB, 0x00}, Bytes{0xAA, 0x00}, Wrapped(FromHex("FC222E5F7A542452"), 0x00)});
  ASSERT_EQ(Ntag424_WriteData(a(), 0, 2, kEnciphered, 0, data.data(), 128, &error, p()), RESULT_OK);
  sent = field.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].block.size(), 62u);
  EXPECT_EQ(sent[0].block[3], 0x8D);
  EXPECT_EQ(
      Hex(ApduData(sent)),
      Hex(FromHex("02000000800000421C73A27D827658AF481FDFF20A5025B559D0E3AA21E58D347F343CFFC768BFE596C706BC"
                  "00F2176781D4B0242642A0FF5A42C461AAF894D9A1284B8C76BCFA658ACD40555D362E08DB15CF421B51283F"
                  "9064BCBE20E96CAE545B407C9D651A3315B27373772E5DA2367D2064AE054AF996C6F1F669170FA88CE8C4E3"
                  "A4A7BBBEF0FD971FF532C3A802AF745660F2B4D1D9A8499661EBF3")));
  EXPECT_EQ(session().ev2_channel->counter(), 1) << "one command, however many frames";
}

// AN12196: GetCardUID's enciphered answer; a spoiled one writes nothing and ends the session.
TEST_F(Ev2Scripted, GetCardUidDecipheredOnlyWhenItsMacHolds) {
  const Bytes answer = FromHex("70756055688505B52A5E26E59E329CD6595F672298EA41B7");
  struct Case {
    const char* what;
    size_t spoil;  // the byte flipped, or npos
    int result;
  };
  const Case cases[] = {{"sound", std::string::npos, RESULT_OK},
                        {"cipher byte", 3, RESULT_INTEGRITY_ERROR},
                        {"MAC byte", answer.size() - 1, RESULT_INTEGRITY_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start("2B4D963C014DC36F24F69A50A394F875", "379D32130CE61705DD5FD8C36B95D764", "DF055522", 0);
    Bytes a2 = answer;
    if (c.spoil != std::string::npos) a2[c.spoil] ^= 0x10;
    Script({Wrapped(a2, 0x00)});
    unsigned char uid[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    error = 0x77;
    ASSERT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), c.result);
    const Bytes sent = field.Last().block;
    EXPECT_EQ(Hex(Bytes(sent.begin() + 1, sent.end())), "00 90 51 00 00 08 8E 2C 15 5A DD A9 9B E3 00");
    if (c.result == RESULT_OK) {
      EXPECT_EQ(Hex(Bytes(uid, uid + 7)), "04 95 8C AA 5C 5E 80");
      EXPECT_TRUE(session().ev2());
    } else {
      EXPECT_EQ(Hex(Bytes(uid, uid + 7)), "EE EE EE EE EE EE EE") << "nothing written";
      EXPECT_EQ(error, 0);
      EXPECT_FALSE(session().ev2()) << "the session ended";
    }
  }
}

// AN12196: GetFileSettings MACed, the settings handed over without the MAC.
TEST_F(Ev2Scripted, GetFileSettingsMacedOnTheWire) {
  Start("00000000000000000000000000000000", "8248134A386E86EB7FAF54A52E536CB6", "7A21085E", 0);
  Script({Wrapped(FromHex("0040EEEE000100D1FE001F00004400004400002000006A00002A474282E7A47986"), 0x00)});
  unsigned char settings[64];
  int n = 0;
  ASSERT_EQ(Ntag424_GetFileSettings(a(), 0, 2, settings, sizeof settings, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(field.Last().block), "0A 00 90 F5 00 00 09 02 65 97 A4 57 C8 CD 44 2C 00");
  EXPECT_EQ(Hex(Bytes(settings, settings + n)),
            Hex(FromHex("0040EEEE000100D1FE001F00004400004400002000006A0000")));
  // Too little room is refused, with nothing written.
  Script({Wrapped(FromHex("0040EEEE000100D1FE001F00004400004400002000006A00002A474282E7A47986"), 0x00)});
  Start("00000000000000000000000000000000", "8248134A386E86EB7FAF54A52E536CB6", "7A21085E", 0);
  n = -1;
  EXPECT_EQ(Ntag424_GetFileSettings(a(), 0, 2, settings, 10, &n, &error, p()), RESULT_BAD_RESPONSE);
  EXPECT_EQ(n, -1);
}

// AN12196: ChangeKey of key 0 in a session with key 0 at counter 3; the answer has no MAC and the
// session ends.
TEST_F(Ev2Scripted, ChangeKeyOfTheKeyInUse) {
  Start("4CF3CB41A22583A61E89B158D252FC53", "5529860B2FC5FB6154B7F28361D30BF9", "7614281A", 3);
  Script({Wrapped({}, 0x00)});
  Bytes key = FromHex("5004BF991F408672B1EF00F08F9E8647");
  // The trace shows the key number, never the cryptogram (whoever knows the old session's keys
  // would read the new key from it).
  const std::string trace = (std::filesystem::temp_directory_path() /
                             ("vorlex_ev2_trace_" + std::to_string(std::random_device{}()) + ".log"))
                                .string();
  std::filesystem::remove(trace);
  ASSERT_EQ(SetTraceFile(p(), trace.c_str()), RESULT_OK);
  ASSERT_EQ(Ntag424_ChangeKey(a(), 0, 0, key.data(), 1, nullptr, &error, p()), RESULT_OK);
  SetTraceFile(p(), nullptr);
  std::ifstream in(trace);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(trace);
  EXPECT_NE(lines.find("90 C4 00 00 29 00 **"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("C0 EB 4D EE"), std::string::npos) << lines;
  EXPECT_EQ(
      Hex(field.Last().block),
      Hex(Cat(
          Cat({0x0A, 0x00, 0x90, 0xC4, 0x00, 0x00, 0x29, 0x00},
              FromHex("C0EB4DEEFEDDF0B513A03A95A75491818580503190D4D05053FF75668A01D6FDA6610234BDED6432")),
          {0x00})));
  EXPECT_FALSE(session().ev2());
  // Outside a session nothing goes out.
  EXPECT_EQ(Ntag424_ChangeKey(a(), 0, 0, key.data(), 1, nullptr, &error, p()), RESULT_BAD_PARAM);
  EXPECT_TRUE(field.Sent().empty());
}

// The answer to a command sent at 0xFFFF would carry a counter that does not fit: nothing goes out.
TEST_F(Ev2Scripted, ASpentCounterSendsNothingAndEndsTheSession) {
  const std::string enc = "00112233445566778899AABBCCDDEEFF", mac = "FFEEDDCCBBAA99887766554433221100";
  unsigned char uid[7] = {};
  unsigned char settings = 0x55, count = 0x55;
  Start(enc, mac, "01020304", 0xFFFF);
  EXPECT_EQ(Ntag424_GetCardUID(a(), 0, uid, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_TRUE(field.Sent().empty());
  EXPECT_FALSE(session().ev2());
  Start(enc, mac, "01020304", 0xFFFF);
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_TRUE(field.Sent().empty());
  EXPECT_EQ(settings, 0x55);
  EXPECT_FALSE(session().ev2());
  // At 0xFFFE one more command goes; its answer carries 0xFFFF.
  Start(enc, mac, "01020304", 0xFFFE);
  const Bytes answer = {0x0F, 0x01};
  const Bytes m = Mac8(FromHex(mac), Cat(Cat({0x00}, Le16(0xFFFF)), Cat(FromHex("01020304"), answer)));
  Script({NativeAnswer(0x00, Cat(answer, m))});
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_OK);
  EXPECT_EQ(settings, 0x0F);
  EXPECT_EQ(Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p()), RESULT_INTEGRITY_ERROR);
  EXPECT_EQ(field.Sent().size(), 1u);
}

// The card's side of the EV2 authentications, computed with OpenSSL.
struct CardSide {
  Bytes key, rnd_b, ti = FromHex("A1B2C3D4");
  Bytes Challenge() const {
    Bytes iv(16, 0);
    return vorlex::test::openssl::Cbc(true, key, iv, rnd_b, true);
  }
  Bytes Proof(const Bytes& rnd_a, bool first) const {
    Bytes plain = first ? Cat(Cat(ti, Rotated(rnd_a)), Bytes(12, 0x00)) : Rotated(rnd_a);
    Bytes iv(16, 0);
    return vorlex::test::openssl::Cbc(true, key, iv, plain, true);
  }
  // SesAuthMACKey from SV2.
  Bytes MacKey(const Bytes& rnd_a) const {
    Bytes sv = {0x5A, 0xA5, 0x00, 0x01, 0x00, 0x80, rnd_a[0], rnd_a[1]};
    for (int i = 0; i < 6; ++i) sv.push_back(static_cast<uint8_t>(rnd_a[2 + i] ^ rnd_b[i]));
    sv = Cat(Cat(sv, Part(rnd_b, 6, 10)), Part(rnd_a, 8, 8));
    return vorlex::test::openssl::Cmac(true, key, sv);
  }
};

// Native blocks: First opens the session (TI, counter 0), a MACed command moves the counter;
// NonFirst brings new keys and keeps TI and counter; a spoiled answer MAC ends it all.
TEST_F(Ev2Scripted, DesfireFirstThenNonFirstKeepTheTransaction) {
  CardSide c{FromHex("6A0E913CD247B815F3298C601DA47BE5"), FromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0")};
  const Bytes rnd_a = FromHex("00112233445566778899AABBCCDDEEFF");
  Script({NativeAnswer(0xAF, c.Challenge()), NativeAnswer(0x00, c.Proof(rnd_a, true))});
  ASSERT_EQ(vorlex::desfire::AuthenticateEv2(a(), 0, 1, c.key.data(), &error, p(), true, false, rnd_a.data()),
            RESULT_OK);
  auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Hex(sent[0].block), "0A 00 71 01 00");
  EXPECT_EQ(sent[1].block.size(), 35u);

  // GetKeySettings, MACed both ways: counter 0 out, 1 back.
  unsigned char settings = 0, count = 0;
  Bytes mac_key = c.MacKey(rnd_a);
  // key: the session's MAC key; card_key: the one the card MACs its answer with.
  auto key_settings = [&](unsigned counter, const Bytes& key, const Bytes& card_key) {
    const Bytes answer = {0x0B, 0x03};
    const Bytes m = Mac8(card_key, Cat(Cat({0x00}, Le16(counter + 1)), Cat(c.ti, answer)));
    Script({NativeAnswer(0x00, Cat(answer, m))});
    const int r = Desfire_GetKeySettings(a(), 0, &settings, &count, &error, p());
    const SentBlock s = field.Last();
    EXPECT_EQ(Hex(Bytes(s.block.begin() + 2, s.block.end())),
              Hex(Cat({0x45}, Mac8(key, Cat(Cat({0x45}, Le16(counter)), c.ti)))));
    return r;
  };
  EXPECT_EQ(key_settings(0, mac_key, mac_key), RESULT_OK);
  EXPECT_EQ(settings, 0x0B);
  EXPECT_EQ(count, 0x03);
  EXPECT_EQ(session().ev2_channel->counter(), 1);

  // NonFirst with key 2: another RndB, so other session keys; TI and counter go on.
  CardSide c2{FromHex("915D3AE047C218B96F04DD732A85E65B"), FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F"), c.ti};
  const Bytes rnd_a2 = FromHex("FFEEDDCCBBAA99887766554433221100");
  Script({NativeAnswer(0xAF, c2.Challenge()), NativeAnswer(0x00, c2.Proof(rnd_a2, false))});
  ASSERT_EQ(
      vorlex::desfire::AuthenticateEv2(a(), 0, 2, c2.key.data(), &error, p(), false, false, rnd_a2.data()),
      RESULT_OK);
  sent = field.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Hex(Bytes(sent[0].block.begin() + 2, sent[0].block.end())), "77 02");
  EXPECT_EQ(Hex(Bytes(session().ev2_channel->ti(), session().ev2_channel->ti() + 4)), Hex(c.ti));
  EXPECT_EQ(session().ev2_channel->counter(), 1);
  const Bytes mac_key2 = c2.MacKey(rnd_a2);
  ASSERT_NE(Hex(mac_key2), Hex(mac_key));
  EXPECT_EQ(key_settings(1, mac_key2, mac_key2), RESULT_OK);

  // An answer MACed with the old session's key no longer holds: nothing written, the session ends.
  settings = count = 0x55;
  EXPECT_EQ(key_settings(2, mac_key2, mac_key), RESULT_INTEGRITY_ERROR);
  EXPECT_EQ(settings, 0x55);
  EXPECT_EQ(count, 0x55);
  EXPECT_FALSE(session().ev2());
  // NonFirst needs a session to go on with.
  EXPECT_EQ(Desfire_AuthenticateEV2NonFirst(a(), 0, 2, c2.key.data(), &error, p()), RESULT_BAD_PARAM);
  EXPECT_TRUE(field.Sent().empty());
}

// A proof that does not match, or an answer that refuses, leaves no session.
TEST_F(Ev2Scripted, AFailedAuthenticationLeavesNoSession) {
  CardSide c{FromHex("6A0E913CD247B815F3298C601DA47BE5"), FromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0")};
  const Bytes rnd_a = FromHex("00112233445566778899AABBCCDDEEFF");
  const Bytes other = FromHex("10112233445566778899AABBCCDDEEFF");
  struct Case {
    const char* what;
    std::vector<Bytes> answers;
    int result;
  };
  const std::vector<Case> cases = {
      {"proof of another RndA",
       {NativeAnswer(0xAF, c.Challenge()), NativeAnswer(0x00, c.Proof(other, true))},
       RESULT_AUTH_ERROR},
      {"refused", {NativeAnswer(0xAE, {})}, 0xAE},
      {"short challenge", {NativeAnswer(0xAF, Bytes(8, 0x01))}, RESULT_BAD_RESPONSE},
      {"short proof",
       {NativeAnswer(0xAF, c.Challenge()), NativeAnswer(0x00, Bytes(16, 0x01))},
       RESULT_BAD_RESPONSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Start("00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100", "01020304", 5);
    Script(k.answers);
    EXPECT_EQ(
        vorlex::desfire::AuthenticateEv2(a(), 0, 1, c.key.data(), &error, p(), true, false, rnd_a.data()),
        k.result);
    EXPECT_EQ(session().kind, vorlex::desfire::SessionKind::kNone);
    field.Sent();
  }
}

// Plain mode in a session: neither side MACs, the counter still moves; the modes a session cannot
// give are refused before anything is sent.
TEST_F(Ev2Scripted, PlainModeInASessionAndModesRefused) {
  Start("00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100", "01020304", 7);
  Script({Wrapped(FromHex("D1010A55"), 0x00)});
  unsigned char data[16];
  unsigned int n = 0;
  ASSERT_EQ(Ntag424_ReadData(a(), 0, 2, kPlain, 0, 4, data, sizeof data, &n, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(field.Last().block), "0A 00 90 AD 00 00 07 02 00 00 00 04 00 00 00");
  EXPECT_EQ(Hex(Bytes(data, data + n)), "D1 01 0A 55");
  EXPECT_EQ(session().ev2_channel->counter(), 8);
  // A write that no short APDU holds (7 + 256 + 8 bytes) is refused whole; the session goes on.
  unsigned char big[240] = {};
  error = 0x77;
  EXPECT_EQ(Ntag424_WriteData(a(), 0, 2, kEnciphered, 0, big, 240, &error, p()), RESULT_BAD_PARAM);
  EXPECT_EQ(error, 0x77);
  EXPECT_TRUE(session().ev2());
  EXPECT_EQ(session().ev2_channel->counter(), 8);
  session().End();
  EXPECT_EQ(Ntag424_ReadData(a(), 0, 2, kMaced, 0, 4, data, sizeof data, &n, &error, p()), RESULT_BAD_PARAM);
  EXPECT_EQ(Ntag424_ReadData(a(), 0, 2, 2, 0, 4, data, sizeof data, &n, &error, p()), RESULT_BAD_PARAM);
  EXPECT_EQ(Ntag424_GetFileCounters(a(), 0, 2, &n, &error, p()), RESULT_BAD_PARAM);
  EXPECT_TRUE(field.Sent().empty());
}

// A long answer comes in chained blocks, each acknowledged; each but the last must be full.
TEST_F(Ev2Scripted, ChainedAnswersAreJoinedAndAcknowledged) {
  const Bytes first = vorlex::test::Counting(60, 0), rest = vorlex::test::Counting(40, 60);
  for (bool short_piece : {false, true}) {
    SCOPED_TRACE(short_piece ? "a short piece before the last" : "full pieces");
    Bytes head = Cat({0x1A, 0x00}, short_piece ? Part(first, 0, 59) : first);
    // The short piece ends the command at once: no second answer is asked for.
    if (short_piece)
      Script({head});
    else
      Script({head, Cat(Cat({0x0B, 0x00}, rest), {0x91, 0x00})});
    unsigned char data[128];
    unsigned int n = 0;
    const int r = Ntag424_ReadData(a(), 0, 2, kPlain, 0, 0, data, sizeof data, &n, &error, p());
    const auto sent = field.Sent();
    if (short_piece) {
      EXPECT_EQ(r, RESULT_BAD_RESPONSE);
      EXPECT_EQ(sent.size(), 1u) << "nothing acknowledged";
      continue;
    }
    ASSERT_EQ(r, RESULT_OK);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].block.size(), 2u);
    EXPECT_EQ(sent[1].block[0] & 0xF6, 0xA2) << "an R(ACK)";
    EXPECT_NE(sent[1].block[0] & 1, sent[0].block[0] & 1) << "with the next block number";
    EXPECT_EQ(Hex(Bytes(data, data + n)), Hex(Cat(first, rest)));
  }
  // A waiting-time request before the answer is granted; the answer then comes as usual.
  Script({Bytes{0xFA, 0x00, 0x01}, Cat(Cat({0x0A, 0x00}, rest), {0x91, 0x00})});
  unsigned char data[64];
  unsigned int n = 0;
  ASSERT_EQ(Ntag424_ReadData(a(), 0, 2, kPlain, 0, 40, data, sizeof data, &n, &error, p()), RESULT_OK);
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Hex(sent[1].block), "FA 00 01");
  EXPECT_EQ(Hex(Bytes(data, data + n)), Hex(rest));
}

// The tag's ISO status words: 90 00 is done, another is handed over as its first byte.
TEST_F(Ev2Scripted, SelectApplicationAndIsoStatusWords) {
  Start("00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100", "01020304", 0);
  Script({Bytes{0x0A, 0x00, 0x90, 0x00}});
  ASSERT_EQ(Ntag424_SelectApplication(a(), 0, &error, p()), RESULT_OK);
  EXPECT_EQ(Hex(field.Last().block), "0A 00 00 A4 04 0C 07 D2 76 00 00 85 01 01 00");
  EXPECT_FALSE(session().ev2()) << "a select ends the session";
  Script({Bytes{0x0B, 0x00, 0x6A, 0x82}});
  EXPECT_EQ(Ntag424_SelectApplication(a(), 0, &error, p()), 0x6A);
  EXPECT_EQ(error, 0x82);
  unsigned char signature[56];
  Script({Bytes{0x0A, 0x00, 0x6E, 0x00}});
  EXPECT_EQ(Ntag424_ReadSignature(a(), 0, signature, &error, p()), 0x6E);
  EXPECT_EQ(error, 0x00);
  Script({Bytes{0x0A, 0x00, 0x91}});
  EXPECT_EQ(Ntag424_ReadSignature(a(), 0, signature, &error, p()), RESULT_BAD_RESPONSE) << "no status word";
}

}  // namespace
