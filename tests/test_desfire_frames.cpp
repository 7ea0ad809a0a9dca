// The frame size a DESFire activation asks for: a whole file read in as few frames as the reader
// carries, and a frame larger than the reader's answer never read as a short success.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "activated_card.h"
#include "desfire/desfire_card.h"

namespace {

using vorlex::sim::Bytes;
using vorlex::test::ActivatedCard;
using vorlex::test::Hex;
namespace card = vorlex::sim::desfire;

constexpr unsigned kFileSize = 4096;

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return b;
}

// A card whose application 010203 holds a free 4096-byte standard file 1, written in advance.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    unsigned char ats[256];
    ASSERT_EQ(Desfire_Rats(a(), 0, ats, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_CreateApplication(a(), 0, aid, 0x0F, 1, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_SelectApplication(a(), 0, aid, &error, p()), RESULT_OK);
    unsigned char rights[2] = {0xEE, 0xEE}, size[3] = {0x00, 0x10, 0x00};
    ASSERT_EQ(Desfire_CreateStdDataFile(a(), 0, 1, 0, rights, size, &error, p()), RESULT_OK);
    ASSERT_EQ(Desfire_WriteDataEx(a(), 0, 1, 0, 0, kFileSize, data.data(), &error, p()), RESULT_OK);
  }

  unsigned char* a() { return &field.r.adr; }
  int p() { return field.r.port(); }
  // The card takes a RATS once per selection: halted and selected again, it takes the next.
  void Reselect() {
    unsigned char e = 0;
    ASSERT_EQ(ISO14443AHalt(a(), &e, p()), RESULT_OK);
    ASSERT_EQ(vorlex::test::ActivateTypeA(a(), p(), 0x52, &e), 0x20);
  }
  // Activates anew with the frame size index, selects the application and reads the whole file.
  int ReadAll(int fsdi, unsigned length, Bytes& out, size_t& frames) {
    Reselect();
    unsigned char ats[256];
    if (const int r = Desfire_RatsEx(a(), 0, fsdi, ats, &error, p()); r != RESULT_OK) return r;
    if (const int r = Desfire_SelectApplication(a(), 0, aid, &error, p()); r != RESULT_OK) return r;
    field.Sent();
    out.assign(kFileSize + 64, 0xEE);
    unsigned n = 0xDEAD;
    const int r = Desfire_ReadDataEx(a(), 0, 1, 0, 0, length, out.data(), static_cast<unsigned>(out.size()),
                                     &n, &error, p());
    frames = field.Sent().size();
    if (r == RESULT_OK) out.resize(n);
    return r;
  }

  std::shared_ptr<card::DesfireCard> c =
      std::make_shared<card::DesfireCard>(Bytes{0x04, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76}, card::Key{});
  ActivatedCard field{73, c};
  unsigned char aid[3] = {0x01, 0x02, 0x03};
  unsigned char error = 0x77;
  const Bytes data = Pattern(kFileSize);
};

TEST_F(Frames, TheRatsCarriesTheFrameSizeIndex) {
  unsigned char ats[256];
  for (int fsdi : {0, 5, 7, 8}) {
    SCOPED_TRACE(fsdi);
    Reselect();
    field.Sent();
    ASSERT_EQ(Desfire_RatsEx(a(), 3, fsdi, ats, &error, p()), RESULT_OK);
    EXPECT_EQ(Hex(field.Last().block), Hex(Bytes{0xE0, static_cast<uint8_t>(fsdi << 4 | 3)}));
  }
  for (int fsdi : {-1, 9, 15}) {
    SCOPED_TRACE(fsdi);
    EXPECT_EQ(Desfire_RatsEx(a(), 0, fsdi, ats, &error, p()), RESULT_BAD_PARAM);
    EXPECT_TRUE(field.Sent().empty());
  }
}

// 59 data bytes a frame after 64-byte frames, 123 after 128-byte ones: half the exchanges.
TEST_F(Frames, LargerFramesReadTheFileInFewerExchanges) {
  Bytes back;
  size_t frames64 = 0, frames128 = 0;
  for (unsigned length : {0u, kFileSize}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(ReadAll(5, length, back, frames64), RESULT_OK);
    EXPECT_EQ(Hex(back), Hex(data));
    ASSERT_EQ(ReadAll(7, length, back, frames128), RESULT_OK);
    EXPECT_EQ(Hex(back), Hex(data));
    EXPECT_EQ(frames64, (kFileSize + 58) / 59);
    EXPECT_EQ(frames128, (kFileSize + 122) / 123);
  }
}

// A 256-byte frame holds more than the reader's answer carries: the read fails, whether the length
// was given or not, and nothing reads as the whole file.
TEST_F(Frames, AFrameTheReaderCannotCarryIsAnErrorNeverAShortRead) {
  Bytes back;
  size_t frames = 0;
  for (unsigned length : {0u, kFileSize}) {
    SCOPED_TRACE(length);
    EXPECT_NE(ReadAll(8, length, back, frames), RESULT_OK);
    EXPECT_EQ(frames, 1u) << "ends at the first frame that did not fit";
  }
}

}  // namespace
