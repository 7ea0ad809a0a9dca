// The link: CRC, frames, serial open/probe/close, the receive step's completion and time limits,
// result codes on their paths, and the raw line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>

#include "link/state.h"
#include "support/sim_fixture.h"
#include "support/system.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::test::Frame;
using vorlex::test::Hex;
using vorlex::test::SerialReader;

// Timed with steady_clock, so a change to the system clock during a wait can't distort the limits
// checked below.
double SecondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(Crc, CheckValuesAndFrames) {
  // Nine data bytes plus two spare ones: GetCRC writes the CRC directly behind the data, low byte
  // first. Here digits[9] becomes 0x91 and digits[10] 0x6F.
  unsigned char digits[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  GetCRC(digits, 9);
  EXPECT_EQ(digits[9] | digits[10] << 8, 0x6F91);

  unsigned char frame[8] = {0x05, 0xFF, 0x00, 0x00};
  GetCRC(frame, 4);
  EXPECT_EQ(frame[4], 0x85);
  EXPECT_EQ(frame[5], 0xAB);
  unsigned char copy[8];
  std::memcpy(copy, frame, sizeof copy);
  // CheckCRC takes the length with the CRC included, 6 here, while GetCRC was given only the 4
  // data bytes.
  EXPECT_EQ(CheckCRC(copy, 6), RESULT_OK);

  // Any single bit changed, in data or CRC, fails the test.
  for (int bit = 0; bit < 48; ++bit) {
    // Restoring the good frame each round keeps the damage to one bit. Bit 13, for example, flips
    // mask 0x20 in byte 1; the 48 rounds cover the six bytes of data and CRC.
    std::memcpy(copy, frame, sizeof copy);
    copy[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    EXPECT_EQ(CheckCRC(copy, 6), RESULT_CRC_ERROR) << "bit " << bit;
  }

  unsigned char empty[2] = {0, 0};
  // With no data the CRC is just its starting value, 0xFFFF, and it is still written. The array is
  // preset to zero so that a missing write would show.
  GetCRC(empty, 0);
  EXPECT_EQ(empty[0], 0xFF);
  EXPECT_EQ(empty[1], 0xFF);
}

TEST(Boilerplate, Exports) {
  EXPECT_EQ(fnVorlex(), 42);
  EXPECT_EQ(nVorlex, 0);
  CVorlex a, b;
  EXPECT_EQ(&(a = b), &a);
}

TEST(Open, ProbeLearnsTheReadersAddressAndScanTime) {
  SerialReader r(1);
  VORLEX_SERIAL_LINE_ONLY(r);
  {
    std::lock_guard lock(r.reader().mutex());
    r.reader().state().address = 0x05;
    r.reader().state().scan_time = 0x0A;
  }
  int handle = 0;
  unsigned char adr = 0;
  ASSERT_EQ(OpenComPort(1, &adr, &handle), RESULT_OK);
  EXPECT_EQ(adr, 0x05);
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(r.Buffers().ScanTime, 0x0A);
  // The probe went to the broadcast address.
  auto requests = r.TakeRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(Hex(requests.front()), "05 FF 00 00 85 AB");

  EXPECT_EQ(OpenComPort(1, &adr, &handle), RESULT_PORT_IN_USE);
  EXPECT_EQ(handle, 1) << "nothing is written on RESULT_PORT_IN_USE";
  EXPECT_EQ(CloseSpecComPort(1), RESULT_OK);
  EXPECT_EQ(CloseSpecComPort(1), RESULT_OK) << "closing a closed index changes nothing";
  EXPECT_EQ(OpenRf(&adr, 1), RESULT_NO_PORT) << "a closed serial index has no device";
  EXPECT_EQ(CloseComPort(), RESULT_OK);
}

TEST(Open, ResultCodesOfIndicesThatNameNoConnection) {
  unsigned char adr = 0;
  for (int port : {0, 256, 1023, 65536, -1, 7}) EXPECT_EQ(OpenRf(&adr, port), RESULT_NO_PORT) << port;
  // A network index that was never opened.
  EXPECT_EQ(OpenRf(&adr, 4001), RESULT_COMM_ERROR);
  // Out-of-range indices are told apart from closed ones: closing index 1 twice gives RESULT_OK in
  // the test above, but 0 and 256 are refused.
  EXPECT_EQ(CloseSpecComPort(0), RESULT_NO_PORT);
  EXPECT_EQ(CloseSpecComPort(256), RESULT_NO_PORT);
}

// A device named by its path opens under any index, whatever the index's own mapping says.
TEST(Open, ADeviceByItsPath) {
  SerialReader r(3);
  VORLEX_SERIAL_LINE_ONLY(r);
  const char* device = getenv("VORLEX_COM3");
  ASSERT_NE(device, nullptr);
  const std::string path = device;
  vorlex::test::SetEnv("VORLEX_COM10", "");  // names no device: only the path can reach it
  int handle = 0;
  unsigned char adr = 0;
  ASSERT_EQ(OpenComPortPath(10, path.c_str(), &adr, &handle), RESULT_OK);
  EXPECT_EQ(handle, 10);
  EXPECT_EQ(OpenRf(&adr, 10), RESULT_OK);
  EXPECT_EQ(OpenComPortPath(10, path.c_str(), &adr, &handle), RESULT_PORT_IN_USE);
  EXPECT_EQ(CloseSpecComPort(10), RESULT_OK);

  EXPECT_EQ(OpenComPortPath(10, nullptr, &adr, &handle), RESULT_BAD_PARAM);
  EXPECT_EQ(OpenComPortPath(10, "", &adr, &handle), RESULT_BAD_PARAM);
  EXPECT_EQ(OpenComPortPath(256, path.c_str(), &adr, &handle), RESULT_COMM_ERROR);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(OpenComPortPath(10, "/nonexistent/tty", &adr, &handle), RESULT_COMM_ERROR);
  char why[128];
  GetLastSystemError(10, why, sizeof why);
  EXPECT_NE(std::string(why).find("could not be opened"), std::string::npos) << why;
  EXPECT_EQ(OpenComPortPath(10, vorlex::test::NotASerialLine(), &adr, &handle), RESULT_COMM_ERROR);
  vorlex::test::UnsetEnv("VORLEX_COM10");
}

TEST(Open, DeviceThatCannotBeOpenedOrHasNoReader) {
  int handle = 0;
  unsigned char adr = 0;
  vorlex::test::SetEnv("VORLEX_COM9", "");  // names no device
  EXPECT_EQ(OpenCom(9), RESULT_NO_PORT);
  EXPECT_EQ(OpenComPort(9, &adr, &handle), RESULT_COMM_ERROR);
  EXPECT_EQ(handle, -1);
  vorlex::test::SetEnv("VORLEX_COM9", vorlex::test::NotASerialLine());
  EXPECT_EQ(OpenCom(9), RESULT_COMM_ERROR);
  vorlex::test::UnsetEnv("VORLEX_COM9");

  // A device with no reader: two probes, then closed again, so a second open can try at once.
  SerialReader silent(2);
  VORLEX_SERIAL_LINE_ONLY(silent);
  silent.server().InjectFault({Fault::Kind::NoAnswer});
  silent.server().InjectFault({Fault::Kind::NoAnswer});
  EXPECT_EQ(silent.Open(), RESULT_COMM_ERROR);
  EXPECT_EQ(OpenRf(&adr, 2), RESULT_NO_PORT);
  EXPECT_EQ(silent.Open(), RESULT_OK);
}

TEST(Open, AutoOpenFindsReadersInTurn) {
  auto map_none = [] {
    for (int n = 1; n <= 12; ++n) vorlex::test::SetEnv("VORLEX_COM" + std::to_string(n), "");
  };
  map_none();
  int com = 0, handle = 0;
  unsigned char adr = 0;
  {
    SerialReader three(3), five(5);
    VORLEX_SERIAL_LINE_ONLY(three);
    ASSERT_EQ(AutoOpenComPort(&com, &adr, &handle), RESULT_OK);
    EXPECT_EQ(com, 3);
    EXPECT_EQ(handle, 3);
    ASSERT_EQ(AutoOpenComPort(&com, &adr, &handle), RESULT_OK) << "COM3 is in use now, COM5 answers";
    EXPECT_EQ(com, 5);
    EXPECT_EQ(handle, 5);
    EXPECT_EQ(CloseComPort(), RESULT_OK);
  }
  map_none();
  EXPECT_NE(AutoOpenComPort(&com, &adr, &handle), RESULT_OK);
  EXPECT_EQ(com, -1);
  EXPECT_EQ(handle, -1);
  for (int n = 1; n <= 12; ++n) vorlex::test::UnsetEnv("VORLEX_COM" + std::to_string(n));
}

// Out-parameters of GetReaderInformation, preset to a pattern so that any write shows.
struct Info {
  // adr is input as well as output, so it can't carry the 0xEE pattern; tests that care about it
  // compare it separately.
  unsigned char adr = 0x00, word1[2] = {0xEE, 0xEE}, byte = 0xEE, word2[2] = {0xEE, 0xEE}, scan = 0xEE;
  int Get(int port) { return GetReaderInformation(&adr, word1, &byte, word2, &scan, port); }
  // True only while all six bytes keep the pattern. A false result therefore shows that at least
  // one was written, not that all were.
  bool Untouched() const {
    return word1[0] == 0xEE && word1[1] == 0xEE && byte == 0xEE && word2[0] == 0xEE && word2[1] == 0xEE &&
           scan == 0xEE;
  }
};

class Receive : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLEX_SERIAL_LINE_ONLY(r);
    ASSERT_EQ(r.Open(), RESULT_OK);
  }
  SerialReader r{4};
};

TEST_F(Receive, FailedAnswersWriteNothing) {
  struct Case {
    const char* what;
    Fault fault;
    int result;
  } cases[] = {
      {"bad CRC", {Fault::Kind::BadCrc}, RESULT_CRC_ERROR},
      {"stray byte in the same burst", {Fault::Kind::StrayByte}, RESULT_COMM_ERROR},
      {"truncated", {Fault::Kind::Truncate, {}, 0, 0, 7}, RESULT_COMM_ERROR},
  };
  for (const Case& c : cases) {
    const uint8_t stored = r.Buffers().ScanTime;
    r.server().InjectFault(c.fault);
    Info info;
    EXPECT_EQ(info.Get(r.port()), c.result) << c.what;
    EXPECT_TRUE(info.Untouched()) << c.what;
    EXPECT_EQ(info.adr, 0x00) << c.what;
    EXPECT_EQ(r.Buffers().ScanTime, stored) << c.what;
  }
  // A reader status other than 0 writes nothing either, nor does an answer too short to hold the
  // fields (which would hand out CRC or stale bytes, and a stale scan time).
  const struct {
    const char* what;
    Answer answer;
    int result;
  } answers[] = {
      {"status 5", {0x05, {1, 2, 3, 4, 5, 6, 7, 8}}, 0x05},
      {"status 0, one byte short", {0x00, {1, 2, 3, 4, 5, 6, 7}}, RESULT_BAD_RESPONSE},
      {"status 0, no payload", {0x00, {}}, RESULT_BAD_RESPONSE},
  };
  for (const auto& c : answers) {
    const uint8_t stored = r.Buffers().ScanTime;
    r.server().ScriptAnswer({c.answer});
    Info info;
    info.adr = r.adr;
    EXPECT_EQ(info.Get(r.port()), c.result) << c.what;
    EXPECT_TRUE(info.Untouched()) << c.what;
    EXPECT_EQ(info.adr, r.adr) << c.what;
    EXPECT_EQ(r.Buffers().ScanTime, stored) << c.what;
  }
}

TEST_F(Receive, NullPointersAreRefusedWithNothingSent) {
  unsigned char adr = r.adr, w1[2], b, w2[2], scan;
  r.TakeRequests();
  EXPECT_EQ(GetReaderInformation(nullptr, w1, &b, w2, &scan, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(GetReaderInformation(&adr, nullptr, &b, w2, &scan, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(GetReaderInformation(&adr, w1, nullptr, w2, &scan, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, nullptr, &scan, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, nullptr, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(SendDataToPort(nullptr, 6, r.port()), RESULT_BAD_PARAM);
  int count = -1;
  EXPECT_EQ(GetDataFromPort(nullptr, &count, r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(GetDataFromPort(r.Buffers().RxFrame, nullptr, r.port()), RESULT_BAD_PARAM);
  EXPECT_TRUE(r.TakeRequests().empty());
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, r.port()), RESULT_OK) << "the line is unharmed";
}

TEST_F(Receive, AnswerInChunksWithGapsCompletes) {
  // A pause between chunks must not be taken for the end of the answer; the receive step has to go
  // on collecting until the frame is complete.
  r.server().InjectFault({Fault::Kind::Split, {1, 4, 8}, 10});
  Info info;
  EXPECT_EQ(info.Get(r.port()), RESULT_OK);
  EXPECT_FALSE(info.Untouched());
}

TEST_F(Receive, FrameCompletesOnlyWithLengthByteAboveThree) {
  // Five bytes with length byte 4: complete. Four bytes with length byte 3: never.
  r.server().ScriptRaw({Frame({0x04, 0x00, 0x00})});
  unsigned char adr = 0;
  EXPECT_EQ(OpenRf(&adr, r.port()), RESULT_OK);

  r.server().ScriptRaw({Bytes{0x03, 0x00, 0x00, 0x00}});
  // The lower bound shows that the call waited for more bytes instead of rejecting the short frame
  // at once.
  double took = SecondsOf([&] { EXPECT_EQ(OpenRf(&adr, r.port()), RESULT_COMM_ERROR); });
  EXPECT_GT(took, 1.4);
  EXPECT_LT(took, 4.0);
}

// A silent reader is given up at the overall limit of 1.5 s: no read runs past it.
TEST_F(Receive, SilentReaderGivesUpAtTheOverallLimit) {
  r.server().InjectFault({Fault::Kind::NoAnswer});
  unsigned char adr = 0;
  const double took = SecondsOf([&] { EXPECT_EQ(OpenRf(&adr, r.port()), RESULT_COMM_ERROR); });
  EXPECT_GT(took, 1.45);
  EXPECT_LT(took, 1.9);
}

TEST_F(Receive, InventoryTimeLimitFollowsScanTime) {
  // While a command sets its answer limit (an inventory: ScanTime x 100 ms), an incomplete answer
  // is waited for that long, not 1500 ms.
  auto& f = r.Buffers();
  unsigned char request[8] = {0x05, 0x00, 0x00, 0x02};
  GetCRC(request, 4);
  auto incomplete = [&](int scan_time, bool inventory) {
    std::lock_guard lock(f.lock);
    if (inventory) f.answer_limit_ms = static_cast<uint32_t>(scan_time) * 100u;
    r.server().InjectFault({Fault::Kind::Truncate, {}, 0, 0, 3});
    EXPECT_EQ(SendDataToPort(request, 6, r.port()), RESULT_OK);
    int count = -1;
    const double took =
        SecondsOf([&] { EXPECT_EQ(GetDataFromPort(f.RxFrame, &count, r.port()), RESULT_COMM_ERROR); });
    EXPECT_EQ(count, 3) << "count holds what did arrive";
    f.answer_limit_ms.reset();
    return took;
  };
  const double ordinary = incomplete(30, false);
  const double inventory = incomplete(30, true);
  EXPECT_GT(ordinary, 1.4);
  EXPECT_LT(ordinary, 2.9);
  EXPECT_GT(inventory, 2.9);
  EXPECT_LT(inventory, 5.5);
}

TEST_F(Receive, LineIsRawBothWays) {
  // Bytes a cooked line would eat or translate: NUL, XON, XOFF, LF, CR, 0xFF.
  unsigned char adr = r.adr;
  r.TakeRequests();
  ASSERT_EQ(SetLED(&adr, 0x11, 0x13, 0x0A, r.port()), RESULT_OK);
  ASSERT_EQ(SetBeep(&adr, 0x0D, 0xFF, 0x00, r.port()), RESULT_OK);
  auto requests = r.TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Length 0x08 counts the six bytes listed after it plus the two CRC bytes that Frame adds.
  EXPECT_EQ(Hex(requests[0]), Hex(Frame({0x08, adr, 0x00, 0x07, 0x11, 0x13, 0x0A})));
  EXPECT_EQ(Hex(requests[1]), Hex(Frame({0x08, adr, 0x00, 0x08, 0x0D, 0xFF, 0x00})));

  r.server().ScriptAnswer({Answer{0x00, {0x11, 0x13, 0x0A, 0x0D, 0xFF, 0x00, 0x0D, 0x11}}});
  Info info;
  ASSERT_EQ(info.Get(r.port()), RESULT_OK);
  // Payload bytes 0 and 1 go to word1, 4 to byte, 5 and 6 to word2, and 7 to scan. Bytes 2 and 3,
  // LF and CR, reach no output, but translating either would break the CRC and fail the call.
  EXPECT_EQ(info.word1[0], 0x11);
  EXPECT_EQ(info.word1[1], 0x13);
  EXPECT_EQ(info.byte, 0xFF);
  EXPECT_EQ(info.word2[0], 0x00);
  EXPECT_EQ(info.word2[1], 0x0D);
  EXPECT_EQ(info.scan, 0x11);
}

}  // namespace

// A close that the system reports as failed still empties the entry: the descriptor is released
// either way, and a stale entry could later reach an unrelated, reused one.
TEST(SerialClose, AFailedCloseStillEmptiesTheEntry) {
  SerialReader r(6);
  VORLEX_SERIAL_LINE_ONLY(r);
  ASSERT_EQ(r.Open(), RESULT_OK);
  auto& ports = vorlex::link::Ports();
  const vorlex::platform::Handle device = ports.Serial(r.port());
  ports.SetSerial(r.port(), 100000);  // a descriptor no one holds: its close fails
  EXPECT_EQ(CloseSpecComPort(r.port()), RESULT_COMM_ERROR);
  EXPECT_EQ(ports.Serial(r.port()), vorlex::platform::kNoDevice);
  EXPECT_EQ(ports.open[r.port()].load(), 0);
  unsigned char adr = 0;
  EXPECT_EQ(OpenRf(&adr, r.port()), RESULT_NO_PORT);
  vorlex::platform::SerialClose(device);
}
