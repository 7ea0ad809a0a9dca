// The serial path on Windows: COM ports that Wine maps to pseudo-terminals served by the native
// emulator (scripts/test-windows sets them up): COM1 a reader, COM2 a device where nobody answers,
// COM3 and COM5 two more readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/system.h"
#include "vorlex.h"

namespace {

using vorlex::test::SetEnv;
using vorlex::test::UnsetEnv;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class ComPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenComPort(1, &adr, &handle), RESULT_OK);
    EXPECT_EQ(handle, 1);
  }
  void TearDown() override { EXPECT_EQ(CloseSpecComPort(1), RESULT_OK); }
  unsigned char adr = 0xFF, err = 0;
  int handle = -1;
};

TEST_F(ComPort, OpensProbesAndCloses) {
  unsigned char again = 0xFF;
  int h = -1;
  EXPECT_EQ(OpenComPort(1, &again, &h), RESULT_PORT_IN_USE);
  unsigned char w1[2], b, w2[2], scan;
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, 1), RESULT_OK);
}

TEST_F(ComPort, CommandsOfEachFamily) {
  EXPECT_EQ(OpenRf(&adr, 1), RESULT_OK);
  ASSERT_EQ(ChangeTo15693(&adr, 1), RESULT_OK);
  unsigned char state = 0, afi = 0, list[243], n = 0;
  EXPECT_EQ(Inventory(&adr, &state, &afi, list, &n, 1), RESULT_OK);
  EXPECT_GE(n, 1);
  ASSERT_EQ(ChangeTo14443A(&adr, 1), RESULT_OK);
  unsigned char atqa[2];
  EXPECT_EQ(ISO14443ARequest(&adr, 0x52, atqa, &err, 1), RESULT_OK);
  ASSERT_EQ(ChangeTo14443B(&adr, 1), RESULT_OK);
  unsigned char pupi[4], app[4], prot[3];
  EXPECT_EQ(ISO14443BRequest(&adr, 0x00, 0x00, pupi, app, prot, &err, 1), RESULT_OK);
}

// XON, XOFF, CR, LF, NUL and FF in a block and back: nothing on the line alters or drops them.
TEST_F(ComPort, ControlBytesPassUnchanged) {
  ASSERT_EQ(ChangeTo15693(&adr, 1), RESULT_OK);
  unsigned char state = 0, afi = 0, list[243], n = 0;
  ASSERT_EQ(Inventory(&adr, &state, &afi, list, &n, 1), RESULT_OK);
  ASSERT_GE(n, 1);
  // Records are DSFID + UID; a tag's blocks are 4 bytes (state 0) or 8 (written with
  // state 2, read with 4).
  const unsigned char bytes[8] = {0x11, 0x13, 0x0A, 0x0D, 0x00, 0xFF, 0x13, 0x11};
  int checked = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char* uid = list + 9 * i + 1;
    for (unsigned char state : {0, 2}) {
      const size_t size = state == 0 ? 4 : 8;
      for (size_t offset : {0, 4}) {  // every one of the eight bytes goes through a block
        unsigned char s = state, block[8], back[8] = {}, sec = 0;
        for (size_t k = 0; k < size; ++k) block[k] = bytes[(k + offset) % 8];
        if (WriteSingleBlock(&adr, &s, uid, 3, block, &err, 1) != RESULT_OK) break;
        s = state == 0 ? 0 : 4;  // reads name 8-byte blocks with state 4
        ASSERT_EQ(ReadSingleBlock(&adr, &s, uid, 3, &sec, back, &err, 1), RESULT_OK);
        for (size_t k = 0; k < size; ++k) EXPECT_EQ(back[k], block[k]) << "byte " << k;
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 1) << "no tag of the field took a block";
}

TEST(ComSilent, ASilentReaderGivesUpAfterAboutTwoSeconds) {
  ASSERT_EQ(OpenCom(2), RESULT_OK);
  unsigned char adr = 0xFF, w1[2], b, w2[2], scan;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, 2), RESULT_COMM_ERROR);
  const double took = Since(t0);
  std::printf("silent reader: gave up after %.2f s\n", took);
  EXPECT_GT(took, 1.4);
  EXPECT_LT(took, 4.0);
  EXPECT_EQ(CloseSpecComPort(2), RESULT_OK);
}

// Built in a buffer: GCC 12 at -O3 warns falsely on a literal prepended to a temporary string.
std::string ComVariable(int n) {
  char name[24];
  std::snprintf(name, sizeof name, "VORLEX_COM%d", n);
  return name;
}

TEST(ComSearch, AutoOpenFindsTheReadersOnCom3AndCom5InTurn) {
  // Only COM3 and COM5 keep their Windows names; every other port of the search names no device.
  for (int n = 1; n <= 12; ++n)
    if (n != 3 && n != 5) SetEnv(ComVariable(n), "");
  int com = 0, handle = 0;
  unsigned char adr = 0;
  ASSERT_EQ(AutoOpenComPort(&com, &adr, &handle), RESULT_OK);
  EXPECT_EQ(com, 3);
  EXPECT_EQ(handle, 3);
  ASSERT_EQ(AutoOpenComPort(&com, &adr, &handle), RESULT_OK) << "COM3 is in use now, COM5 answers";
  EXPECT_EQ(com, 5);
  EXPECT_EQ(handle, 5);
  EXPECT_EQ(CloseComPort(), RESULT_OK);
  for (int n = 1; n <= 12; ++n) UnsetEnv(ComVariable(n));
}

}  // namespace
