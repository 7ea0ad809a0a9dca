// The trace log never shows a Mifare key in the clear.
#include <gtest/gtest.h>

#include <fstream>

#include "link/trace.h"
#include "support/log_directory.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::link::TraceLine;

constexpr vorlex::platform::LocalTime kT{2024, 5, 6, 7, 8, 9, 10};

std::string Bytes(const std::string& line) {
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
  struct Case {
    const char* name;
    const char* tag;
    const unsigned char* frame;
    int count;
    const char* shown;
  } cases[] = {
      {"load key", "W;", load_key, 14, "0C 00 4C 10 60 01 ** ** ** ** ** ** AA BB "},
      {"authenticate with key", "W;", auth_key, 14, "0C 00 73 10 60 01 ** ** ** ** ** ** AA BB "},
      {"cut short", "W;", load_key, 9, "0C 00 4C 10 60 01 ** ** ** "},
      {"no key yet", "W;", load_key, 6, "0C 00 4C 10 60 01 "},
      {"another family's command", "W;", other_family, 14, "0C 00 4C 1B 60 01 1A 2B 3C 4D 5E 6F AA BB "},
      {"received bytes", "R;", load_key, 14, "0C 00 4C 10 60 01 1A 2B 3C 4D 5E 6F AA BB "},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(TraceLine(kT, c.tag, c.frame, c.count)), c.shown) << c.name;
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

}  // namespace
