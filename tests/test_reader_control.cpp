// Reader settings, RF and protocol modes: the exact frames, and the kept scan time.
#include <gtest/gtest.h>

#include "link/state.h"
#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Fault;
using vorlex::test::Frame;
using vorlex::test::Hex;

// Stays in the mode the reader starts in.
class ReaderControl : public vorlex::test::ReaderInMode {
 protected:
  ReaderControl() : ReaderInMode(8, nullptr) {}
};

TEST_F(ReaderControl, EveryCommandSendsItsFrame) {
  unsigned char adr = r.adr;
  unsigned char new_adr = 0x05, scan = 0x14;
  struct Case {
    const char* name;
    std::function<int()> call;
    vorlex::sim::Bytes frame;
  } cases[] = {
      {"CloseRf", [&] { return CloseRf(&adr, port); }, Frame({0x05, adr, 0x00, 0x01})},
      {"OpenRf", [&] { return OpenRf(&adr, port); }, Frame({0x05, adr, 0x00, 0x02})},
      {"WriteInventoryScanTime", [&] { return WriteInventoryScanTime(&adr, &scan, port); },
       Frame({0x06, adr, 0x00, 0x04, 0x14})},
      {"ChangeTo14443A", [&] { return ChangeTo14443A(&adr, port); }, Frame({0x05, adr, 0x00, 0x05})},
      {"ChangeTo15693", [&] { return ChangeTo15693(&adr, port); }, Frame({0x05, adr, 0x00, 0x06})},
      {"SetLED", [&] { return SetLED(&adr, 0x10A, 0x05, 0x03, port); },
       Frame({0x08, adr, 0x00, 0x07, 0x0A, 0x05, 0x03})},
      {"SetBeep", [&] { return SetBeep(&adr, 1, 2, 3, port); },
       Frame({0x08, adr, 0x00, 0x08, 0x01, 0x02, 0x03})},
      {"ChangeTo14443B", [&] { return ChangeTo14443B(&adr, port); }, Frame({0x05, adr, 0x00, 0x09})},
      {"ChangeToICODEUID", [&] { return ChangeToICODEUID(&adr, port); }, Frame({0x05, adr, 0x00, 0x0A})},
      {"ChangeToStandby", [&] { return ChangeToStandby(&adr, port); }, Frame({0x05, adr, 0x00, 0x0C})},
      {"ChangeTo180003M3", [&] { return ChangeTo180003M3(&adr, port); }, Frame({0x05, adr, 0x00, 0x0D})},
      // Last: the reader answers from its new address from now on.
      {"WriteComAdr", [&] { return WriteComAdr(&adr, &new_adr, port); },
       Frame({0x06, adr, 0x00, 0x03, 0x05})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), RESULT_OK) << c.name;
    EXPECT_EQ(Sent(), Hex(c.frame)) << c.name;
  }
  EXPECT_EQ(adr, r.adr) << "WriteComAdr leaves the caller's address as it was";
  EXPECT_EQ(r.Buffers().ScanTime, 0x14);
  EXPECT_EQ(OpenRf(&new_adr, port), RESULT_OK) << "the reader answers at its new address";
  // Twice in a row is sent twice.
  EXPECT_EQ(ChangeTo14443A(&new_adr, port), RESULT_OK);
  EXPECT_EQ(ChangeTo14443A(&new_adr, port), RESULT_OK);
  EXPECT_EQ(r.TakeRequests().size(), 3u);
}

TEST_F(ReaderControl, ModeSwitchToAddressZeroIsTheKnownFrame) {
  unsigned char adr = 0x00;
  EXPECT_EQ(ChangeTo15693(&adr, port), RESULT_OK);
  EXPECT_EQ(Sent(), "05 00 00 06 40 08");
  r.server().ScriptAnswer({Answer{0x10, {}}});
  EXPECT_EQ(ChangeTo14443A(&adr, port), 0x10) << "a status is passed through unchanged";
}

TEST_F(ReaderControl, ScanTimeIsKeptOnAnyStatusButNotOnAFailedAnswer) {
  unsigned char adr = r.adr, scan = 10;
  auto& f = r.Buffers();
  r.server().ScriptAnswer({Answer{0x0F, {}}});
  EXPECT_EQ(WriteInventoryScanTime(&adr, &scan, port), 0x0F);
  EXPECT_EQ(f.ScanTime, 10);

  scan = 20;
  r.server().InjectFault({Fault::Kind::BadCrc});
  EXPECT_EQ(WriteInventoryScanTime(&adr, &scan, port), RESULT_CRC_ERROR);
  EXPECT_EQ(f.ScanTime, 10);
  r.server().InjectFault({Fault::Kind::NoAnswer});
  EXPECT_EQ(WriteInventoryScanTime(&adr, &scan, port), RESULT_COMM_ERROR);
  EXPECT_EQ(f.ScanTime, 10);
}

TEST_F(ReaderControl, NullPointersAreRefusedWithNothingSent) {
  unsigned char adr = r.adr, value = 0x05;
  const struct {
    const char* name;
    std::function<int()> call;
  } cases[] = {
      {"OpenRf, ComAdr", [&] { return OpenRf(nullptr, port); }},
      {"SetLED, ComAdr", [&] { return SetLED(nullptr, 1, 2, 3, port); }},
      {"ChangeTo15693, ComAdr", [&] { return ChangeTo15693(nullptr, port); }},
      {"WriteComAdr, ComAdr", [&] { return WriteComAdr(nullptr, &value, port); }},
      {"WriteComAdr, NewComAdr", [&] { return WriteComAdr(&adr, nullptr, port); }},
      {"WriteInventoryScanTime, ComAdr", [&] { return WriteInventoryScanTime(nullptr, &value, port); }},
      {"WriteInventoryScanTime, ScanTime", [&] { return WriteInventoryScanTime(&adr, nullptr, port); }},
  };
  const uint8_t stored = r.Buffers().ScanTime;
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), RESULT_BAD_PARAM) << c.name;
    EXPECT_EQ(Sent(), "(0 frames)") << c.name;
  }
  EXPECT_EQ(r.Buffers().ScanTime, stored);
}

}  // namespace
