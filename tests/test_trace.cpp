// The trace log: file names and lines byte for byte, and which connections are traced.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "link/trace.h"
#include "support/log_directory.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

namespace fs = std::filesystem;
using vorlex::link::TraceFileName;
using vorlex::link::TraceLine;
using vorlex::platform::LocalTime;

TEST(TraceFormat, FileNamesAndPrefixesKeepLeadingZeros) {
  const LocalTime t{2021, 3, 3, 14, 5, 9, 7};
  EXPECT_EQ(TraceFileName(t), "2103031405.log");
  const unsigned char frame[] = {0x05, 0xFF, 0x00, 0x00, 0x85, 0xAB};
  EXPECT_EQ(TraceLine(t, "W;", frame, 6), "[14:05:09 007]; W ; 05 FF 00 00 85 AB ; \r\n");
  EXPECT_EQ(TraceLine(t, "R;", frame, 0), "[14:05:09 007]; R ; ; \r\n");
  EXPECT_EQ(TraceFileName({2009, 1, 2, 0, 0, 0, 0}), "0901020000.log");
  EXPECT_EQ(TraceLine({2009, 1, 2, 1, 2, 3, 45}, "R;", frame + 5, 1), "[01:02:03 045]; R ; AB ; \r\n");
  // Two lines either side of a minute's turn go to two files.
  EXPECT_EQ(TraceFileName({2021, 12, 31, 10, 59, 59, 998}), "2112311059.log");
  EXPECT_EQ(TraceFileName({2021, 12, 31, 11, 0, 0, 1}), "2112311100.log");
}

class TraceFiles : public vorlex::test::LogDirectory {
 protected:
  TraceFiles() : LogDirectory("vorlex-trace-") {}
};

TEST_F(TraceFiles, ProbeFileAtOpenDecidesTracing) {
  vorlex::test::SerialReader untraced(6);
  ASSERT_EQ(untraced.Open(), RESULT_OK);
  std::ofstream("writelog.txt") << "";
  unsigned char adr = untraced.adr;
  EXPECT_EQ(OpenRf(&adr, untraced.port()), RESULT_OK);
  EXPECT_EQ(AllLogs(), "") << "created after the open: no tracing";

  vorlex::test::SerialReader traced(7);
  ASSERT_EQ(traced.Open(), RESULT_OK);
  fs::remove("writelog.txt");  // removed later: tracing goes on
  adr = traced.adr;
  EXPECT_EQ(OpenRf(&adr, traced.port()), RESULT_OK);
  unsigned char nothing[1] = {0};
  // A serial write of nothing succeeds and is traced; a TCP send of nothing fails.
  const bool serial_line = !traced.over_tcp();
  if (serial_line) {
    EXPECT_EQ(SendDataToPort(nothing, 0, traced.port()), RESULT_OK);
  }

  const std::string logs = AllLogs();
  EXPECT_NE(logs.find("]; W ; 05 00 00 02 "), std::string::npos) << logs;
  EXPECT_NE(logs.find("]; R ; 04 00 00 "), std::string::npos) << logs;
  if (serial_line) {
    EXPECT_NE(logs.find("]; W ; ; \r\n"), std::string::npos) << "a send of zero bytes: " << logs;
  }
  // Every line is "[hh:mm:ss mmm]; " + tag + bytes + "; " + CRLF.
  std::istringstream lines(logs);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GE(line.size(), 20u);
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(13, 3), "]; ");
    EXPECT_EQ(line.substr(line.size() - 3), "; \r");
  }
}

// A trace file named for an index takes every line of it from before the open on, keys masked,
// with no probe file and no per-minute log; cleared, it takes no more.
TEST_F(TraceFiles, ANamedFileTracesTheIndexWithoutTheProbeFile) {
  vorlex::test::SerialReader r(8);
  ASSERT_EQ(SetTraceFile(r.port(), "run.trace"), RESULT_OK);
  ASSERT_EQ(r.Open(), RESULT_OK);
  unsigned char adr = r.adr, err = 0;
  unsigned char key[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  EXPECT_EQ(ChangeTo14443A(&adr, r.port()), RESULT_OK);
  ISO14443ALoadKey(&adr, 0x60, 1, key, &err, r.port());
  EXPECT_EQ(SetTraceFile(r.port(), nullptr), RESULT_OK);
  EXPECT_EQ(OpenRf(&adr, r.port()), RESULT_OK);

  std::ifstream in("run.trace", std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("]; W ; 05 FF 00 00 "), std::string::npos) << "the open's probe\n" << trace;
  EXPECT_NE(trace.find("]; R ; "), std::string::npos) << trace;
  EXPECT_NE(trace.find("** ** ** ** ** ** "), std::string::npos) << trace;
  EXPECT_EQ(trace.find("A0 A1 A2"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("]; W ; 05 00 00 02 "), std::string::npos) << "OpenRf after the clear\n" << trace;
  EXPECT_EQ(AllLogs(), "");

  EXPECT_EQ(SetTraceFile(0, "x.trace"), RESULT_NO_PORT);
  EXPECT_EQ(SetTraceFile(300, "x.trace"), RESULT_NO_PORT);
  EXPECT_EQ(SetTraceFile(r.port(), "no-such-directory/x.trace"), RESULT_BAD_PARAM);
  EXPECT_FALSE(fs::exists("x.trace"));
}

}  // namespace
