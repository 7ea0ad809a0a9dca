// The trace log never shows a key in the clear, and no frame buffer keeps one once it is sent:
// Mifare keys loaded, given or written in a sector trailer, keys and PINs in ISO14443-4 APDUs, and
// DESFire key changes, whose cryptogram gives the new key to whoever learns the one in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "activated_card.h"
#include "desfire/card_session.h"
#include "desfire/desfire_card.h"
#include "iso14443_4/protocol_state.h"
#include "link/trace.h"
#include "support/log_directory.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::link::SecretMask;
using vorlex::link::TraceLine;
using vorlex::sim::Bytes;
using vorlex::test::Hex;

constexpr vorlex::platform::LocalTime kT{2024, 5, 6, 7, 8, 9, 10};

std::string Shown(const std::string& line) {
  const size_t start = line.find("; ", 15) + 2, end = line.rfind("; ");
  return line.substr(start, end - start);
}

TEST(TraceSecrets, KeyBytesOfSentKeyFramesAreMasked) {
  const unsigned char load_key[] = {0x0C, 0x00, 0x4C, 0x10, 0x60, 0x01, 0x1A,
                                    0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0xAA, 0xBB};
  unsigned char auth_key[sizeof load_key];
  std::copy(std::begin(load_key), std::end(load_key), auth_key);
  auth_key[2] = 0x73;
  unsigned char other_family[sizeof load_key];
  std::copy(std::begin(load_key), std::end(load_key), other_family);
  other_family[3] = 0x1B;
  // Writes and checks of a block whose 16 bytes are key A, access bits and user byte, key B.
  const Bytes trailer = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xFF, 0x07,
                         0x80, 0x69, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
  const auto write = [&](uint8_t block) {
    return vorlex::test::Cat({{0x16, 0x00, 0x47, 0x10, block}, trailer, {0xC1, 0xC2}});
  };
  const auto check_write = [&](uint8_t block) {
    return vorlex::test::Cat(
        {{0x1B, 0x00, 0x53, 0x10, 0x5A, 0x3C, 0x91, 0xE2, 0x60, block}, trailer, {0xC1, 0xC2}});
  };
  const Bytes trailer_1k = write(7), trailer_4k = write(0x8F), data_4k = write(0x83), trailer_0 = write(3),
              checked_trailer = check_write(11), checked_data = check_write(12);
  struct Case {
    const char* name;
    const char* tag;
    const unsigned char* frame;
    int count;
    const char* shown;
  } cases[] = {
      {"sector trailer of a 1K card", "W;", trailer_1k.data(), 23,
       "16 00 47 10 07 ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** ** C1 C2 "},
      {"the first sector's trailer", "W;", trailer_0.data(), 23,
       "16 00 47 10 03 ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** ** C1 C2 "},
      {"sector trailer of a 4K card's upper sectors", "W;", trailer_4k.data(), 23,
       "16 00 47 10 8F ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** ** C1 C2 "},
      {"a data block of a 4K card's upper sectors", "W;", data_4k.data(), 23,
       "16 00 47 10 83 A1 A2 A3 A4 A5 A6 FF 07 80 69 B1 B2 B3 B4 B5 B6 C1 C2 "},
      {"trailer write cut short", "W;", trailer_1k.data(), 12, "16 00 47 10 07 ** ** ** ** ** ** FF "},
      {"checked trailer", "W;", checked_trailer.data(), 28,
       "1B 00 53 10 5A 3C 91 E2 60 0B ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** ** C1 C2 "},
      {"checked data block", "W;", checked_data.data(), 28,
       "1B 00 53 10 5A 3C 91 E2 60 0C A1 A2 A3 A4 A5 A6 FF 07 80 69 B1 B2 B3 B4 B5 B6 C1 C2 "},
      {"load key", "W;", load_key, 14, "0C 00 4C 10 60 01 ** ** ** ** ** ** AA BB "},
      {"authenticate with key", "W;", auth_key, 14, "0C 00 73 10 60 01 ** ** ** ** ** ** AA BB "},
      {"cut short", "W;", load_key, 9, "0C 00 4C 10 60 01 ** ** ** "},
      {"no key yet", "W;", load_key, 6, "0C 00 4C 10 60 01 "},
      {"another family's command", "W;", other_family, 14, "0C 00 4C 1B 60 01 1A 2B 3C 4D 5E 6F AA BB "},
      {"received bytes", "R;", load_key, 14, "0C 00 4C 10 60 01 1A 2B 3C 4D 5E 6F AA BB "},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(TraceLine(kT, c.tag, c.frame, c.count)), c.shown) << c.name;
  // What a command's builder marks, in any frame.
  const SecretMask marked = SecretMask().Mark(4, 2);
  EXPECT_EQ(Shown(TraceLine(kT, "W;", other_family, 8, marked)), "0C 00 4C 1B ** ** 1A 2B ");
  EXPECT_EQ(Shown(TraceLine(kT, "R;", other_family, 8, marked)), "0C 00 4C 1B 60 01 1A 2B ");
}

class TraceSecretsFiles : public vorlex::test::LogDirectory {
 protected:
  TraceSecretsFiles() : LogDirectory("vorlex-trace-secrets-") {}
};

TEST_F(TraceSecretsFiles, LoadKeyAndAuthKeyFramesLogNoKey) {
  std::ofstream("writelog.txt") << "";
  vorlex::test::SerialReader r(23);
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr, err = 0;
  unsigned char key[6] = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F};
  ASSERT_EQ(ChangeTo14443A(&adr, r.port()), RESULT_OK);
  ASSERT_EQ(ISO14443ALoadKey(&adr, 0x60, 1, key, &err, r.port()), RESULT_OK);
  ISO14443AAuthKey(&adr, 0x60, 4, key, &err, r.port());
  const std::string logs = AllLogs();
  EXPECT_NE(logs.find("; W ; 0D 00 4C 10 60 01 ** ** ** ** ** ** "), std::string::npos) << logs;
  EXPECT_NE(logs.find("; W ; 0D 00 73 10 60 04 ** ** ** ** ** ** "), std::string::npos) << logs;
  for (const char* part : {"1A 2B", "2B 3C", "3C 4D", "4D 5E", "5E 6F"})
    EXPECT_EQ(logs.find(part), std::string::npos) << part << " in\n" << logs;
}

// The frame as the emulator received it, shown with the bytes of `secret` ([first, first + count)
// ranges) as "** ".
std::string MaskedLine(const Bytes& frame, const std::vector<std::pair<size_t, size_t>>& secret) {
  std::string shown;
  for (size_t i = 0; i < frame.size(); ++i) {
    const bool hidden = std::any_of(secret.begin(), secret.end(),
                                    [&](const auto& r) { return i >= r.first && i < r.first + r.second; });
    shown += hidden ? std::string("** ") : Hex({frame[i]}) + " ";
  }
  return "; W ; " + shown + "; ";
}

// The secret bytes of every frame sent are masked in the log (and nothing else is), and neither
// the log nor the connection's frame buffer holds them.
void ExpectKeptSecret(const std::string& logs, const vorlex::link::Context& context, const Bytes& frame,
                      const std::vector<std::pair<size_t, size_t>>& secret, const std::string& name) {
  EXPECT_NE(logs.find(MaskedLine(frame, secret)), std::string::npos)
      << name << ": " << MaskedLine(frame, secret) << " not in\n"
      << logs;
  for (const auto& [first, count] : secret) {
    ASSERT_LE(first + count, frame.size()) << name;
    const Bytes key(frame.begin() + static_cast<long>(first),
                    frame.begin() + static_cast<long>(first + count));
    EXPECT_EQ(logs.find(Hex(key)), std::string::npos) << name << ": " << Hex(key) << " in the log";
    const auto& tx = context.TxFrame;
    EXPECT_EQ(std::search(std::begin(tx), std::end(tx), key.begin(), key.end()), std::end(tx))
        << name << ": " << Hex(key) << " stayed in TxFrame";
  }
}

// Mifare trailers and the ISO14443-4 key and PIN APDUs: each request goes out whatever the field
// holds, so an empty one serves.
TEST_F(TraceSecretsFiles, TrailerWritesAndKeyApdusLogNoKey) {
  std::ofstream("writelog.txt") << "";
  vorlex::test::SerialReader r(24);
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr, err = 0;
  ASSERT_EQ(ChangeTo14443A(&adr, r.port()), RESULT_OK);
  r.TakeRequests();
  unsigned char trailer[16] = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0xFF, 0x07,
                               0x80, 0x69, 0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6};
  unsigned char uid[4] = {0x5A, 0x3C, 0x91, 0xE2};
  unsigned char write_key[] = {0x80, 0xD4, 0x01, 0x00, 0x08, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8};
  unsigned char verify_pin[] = {0x00, 0x20, 0x00, 0x01, 0x04, 0xD1, 0xD2, 0xD3, 0xD4};
  unsigned char resp[256], resp_len = 0;
  // Frame positions: trailer data from byte 5 (write) or 10 (check write); an APDU's data from
  // byte 15 (transparent header 8, control byte and CID, APDU header 5).
  struct Case {
    const char* name;
    std::function<int()> call;
    std::vector<std::pair<size_t, size_t>> secret;
  } cases[] = {
      {"1K trailer write",
       [&] { return ISO14443AWrite(&adr, 7, trailer, &err, r.port()); },
       {{5, 6}, {15, 6}}},
      {"4K upper trailer write",
       [&] { return ISO14443AWrite(&adr, 0xFF, trailer, &err, r.port()); },
       {{5, 6}, {15, 6}}},
      {"trailer check",
       [&] { return ISO14443ACheckWrite(&adr, uid, 0x60, 0x3B, trailer, &err, r.port()); },
       {{10, 6}, {20, 6}}},
      {"key written to a processor card",
       [&] { return Writekey28(&adr, write_key, sizeof write_key, resp, &resp_len, &err, r.port()); },
       {{15, 8}}},
      {"PIN presented to a processor card",
       [&] { return Verifypin28(&adr, verify_pin, sizeof verify_pin, resp, &resp_len, &err, r.port()); },
       {{15, 4}}},
  };
  for (const Case& c : cases) {
    c.call();
    const std::vector<Bytes> sent = r.TakeRequests();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    ExpectKeptSecret(AllLogs(), r.Buffers(), sent[0], c.secret, c.name);
  }
  // A data block's bytes are no key: shown as they are.
  ISO14443AWrite(&adr, 6, trailer, &err, r.port());
  EXPECT_NE(AllLogs().find("47 10 06 1A 2B 3C 4D 5E 6F FF 07 80 69 71 82 93 A4 B5 C6 "), std::string::npos);
}

namespace card = vorlex::sim::desfire;

// DESFire key changes and the default key for new applications, in a legacy session and in an EV1
// one, and in blocks of 16 where a cryptogram spreads over three. Masked is every cryptogram byte
// after the key number or option (command, key number and option stay readable); the
// authentications' cryptograms are random numbers enciphered and stay shown.
TEST_F(TraceSecretsFiles, DesfireKeyChangesLogNoCryptogram) {
  std::ofstream("writelog.txt") << "";
  const card::Key picc = {0x3C, 0x19, 0xA7, 0x52, 0xE8, 0x0D, 0x6B, 0x94,
                          0x71, 0xC4, 0x2F, 0x8A, 0x05, 0xDE, 0x63, 0xB9};
  auto desfire = std::make_shared<card::DesfireCard>(Bytes{0x04, 0x5D, 0x21, 0x8A, 0x3C, 0x29, 0x80}, picc);
  desfire->set_ev1(true);
  vorlex::test::ActivatedCard field(52, desfire);
  ASSERT_EQ(field.Activate(), 0x20);
  unsigned char* adr = &field.r.adr;
  const int port = field.r.port();
  unsigned char err = 0, ats[256];
  ASSERT_EQ(Desfire_Rats(adr, 0, ats, &err, port), RESULT_OK);
  unsigned char key[16], new_key[16], newer_key[16], default_key[25];
  std::copy(picc.begin(), picc.end(), key);
  for (int i = 0; i < 16; ++i) new_key[i] = static_cast<unsigned char>(0x90 + 3 * i);
  for (int i = 0; i < 16; ++i) newer_key[i] = static_cast<unsigned char>(0x21 + 5 * i);
  for (int i = 0; i < 25; ++i) default_key[i] = static_cast<unsigned char>(0x40 + 7 * i);
  field.r.TakeRequests();

  // Each step: the blocks it sends, and the frame position where each one's secret begins (0:
  // none). Frame bytes 0-7 are the transparent command's; the block's control byte and CID follow,
  // then the command, then the key number or option (a continuation block has neither).
  const auto in_blocks_of_16 = [&] {
    size_t& frame_size = vorlex::iso14443_4::ProtocolOf(field.r.Buffers()).frame_size;
    const size_t card_frame_size = frame_size;
    frame_size = 16;
    for (uint8_t status : {0xAF, 0xAF, 0x00})
      field.r.server().ScriptAnswer({vorlex::sim::Answer{0x00, {0x0A, 0x00, status}}});
    const int r = Desfire_SetConfiguration(adr, 0, 0x01, default_key, 25, &err, port);
    frame_size = card_frame_size;
    return r;
  };
  struct Step {
    const char* name;
    std::function<int()> call;
    std::vector<size_t> secret_from;
  } steps[] = {
      {"legacy authentication", [&] { return Desfire_Authenticate(adr, 0, 0, key, &err, port); }, {0, 0}},
      {"legacy default key",
       [&] { return Desfire_SetConfiguration(adr, 0, 0x01, default_key, 25, &err, port); },
       {12}},
      {"legacy key change", [&] { return Desfire_ChangeKey(adr, 0, 0, nullptr, new_key, &err, port); }, {12}},
      {"legacy authentication", [&] { return Desfire_Authenticate(adr, 0, 0, new_key, &err, port); }, {0, 0}},
      {"legacy default key in blocks of 16", in_blocks_of_16, {12, 11, 11}},
      {"EV1 authentication",
       [&] { return Desfire_AuthenticateISO(adr, 0, 0, DESFIRE_KEY_2K3DES, new_key, &err, port); },
       {0, 0}},
      {"EV1 default key",
       [&] { return Desfire_SetConfiguration(adr, 0, 0x01, default_key, 25, &err, port); },
       {12}},
      {"EV1 key change",
       [&] { return Desfire_ChangeKeyEx(adr, 0, 0, DESFIRE_KEY_2K3DES, newer_key, 1, nullptr, &err, port); },
       {12}},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.call(), RESULT_OK) << s.name;
    const std::vector<Bytes> sent = field.r.TakeRequests();
    ASSERT_EQ(sent.size(), s.secret_from.size()) << s.name;
    for (size_t i = 0; i < sent.size(); ++i) {
      std::vector<std::pair<size_t, size_t>> secret;
      if (s.secret_from[i] > 0) secret.push_back({s.secret_from[i], sent[i].size() - 2 - s.secret_from[i]});
      ExpectKeptSecret(AllLogs(), field.r.Buffers(), sent[i], secret, s.name);
    }
  }
}

}  // namespace
