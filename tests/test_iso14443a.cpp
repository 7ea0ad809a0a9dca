// ISO14443A commands: the exact frames each one sends, and what each writes back from the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::test::Cat;
using vorlex::test::Hex;

// The port number given to the fixture's constructor and again as the last argument of the calls
// below. The two uses have to agree, because the calls find their reader by this number alone.
constexpr int kCom = 21;

// The frame as the reader must receive it: [length, address, command, 0x10, params..., CRC].
Bytes Expected(uint8_t adr, uint8_t command, const Bytes& params) {
  // The fourth byte is 0x10 for these commands, so a frame is its parameters plus six bytes:
  // length, address, command, 0x10 and two CRC bytes. Halt, with no parameters, comes to 6 bytes.
  return vorlex::test::RequestFrame(adr, command, 0x10, params);
}

// 0xEE is the filler put into outputs before a call, so a byte that differs afterwards was written
// by the call. A stray write of 0xEE itself would go unnoticed.
bool AllEE(const unsigned char* p, size_t n) {
  return std::all_of(p, p + n, [](unsigned char b) { return b == 0xEE; });
}

// Each test runs against a simulated reader already switched to ISO14443A mode. The usual round is
// to script an answer, make the library call, then compare the returned status, the outputs and
// the frame the simulator received.
class Iso14443A : public vorlex::test::ReaderInMode {
 protected:
  Iso14443A() : ReaderInMode(kCom, ChangeTo14443A) {}
  // Queues one answer for the next command. Tests that depend on an answer script it again before
  // each call, since an answer serves one command.
  void Script(Answer a) { r.server().ScriptAnswer({std::move(a)}); }

  // Starts as the filler so that a test can tell "not written" from a real code. GoogleTest builds
  // a new fixture for each test, so the value never carries over from another test.
  unsigned char err = 0xEE;
};

TEST_F(Iso14443A, EveryCommandSendsItsFrame) {
  unsigned char uid[4] = {0x12, 0x34, 0x56, 0x78}, out[32] = {}, sak = 0;
  unsigned char key[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  unsigned char block[16], page[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(0x30 + i);
  const Bytes block_bytes(block, block + 16), key_bytes(key, key + 6);
  int one = 1, minus_two = -2, word = 0x01020304, thousand = 1000;
  struct Case {
    const char* name;
    std::function<int()> call;
    uint8_t command;
    Bytes params;
  } cases[] = {
      {"Request", [&] { return ISO14443ARequest(&adr, 0x126, out, &err, port); }, 0x41, {0x26}},
      {"AnticollLevel2", [&] { return ISO14443AAnticollLevel2(&adr, 0x93, out, &err, port); }, 0x4D, {0x93}},
      {"AnticollLevel3", [&] { return ISO14443AAnticollLevel3(&adr, 0, out, &err, port); }, 0x4F, {0x00}},
      {"SelectLevel2",
       [&] { return ISO14443ASelectLevel2(&adr, uid, &sak, &err, port); },
       0x4E,
       {0x12, 0x34, 0x56, 0x78}},
      {"SelectLevel3",
       [&] { return ISO14443ASelectLevel3(&adr, uid, &sak, &err, port); },
       0x50,
       {0x12, 0x34, 0x56, 0x78}},
      {"Anticoll2",
       [&] { return ISO14443AAnticoll2(&adr, 0x26, 0x1FF, out, &err, port); },
       0x71,
       {0x26, 0xFF}},
      {"ULAnticoll: byte 5 is Mode",
       [&] { return ISO14443AULAnticoll(&adr, 0x1A5, out, &err, port); },
       0x7A,
       {0x00, 0xA5}},
      {"Halt", [&] { return ISO14443AHalt(&adr, &err, port); }, 0x45, {}},
      {"Authentication",
       [&] { return ISO14443AAuthentication(&adr, 0x60, 0x104, &err, port); },
       0x44,
       {0x60, 0x04}},
      {"Authentication2",
       [&] { return ISO14443AAuthentication2(&adr, 0x61, 3, 9, &err, port); },
       0x72,
       {0x61, 0x03, 0x09}},
      {"AuthKey: key in caller's order", [&] { return ISO14443AAuthKey(&adr, 0x60, 4, key, &err, port); },
       0x73, Cat({{0x60, 0x04}, key_bytes})},
      {"Read", [&] { return ISO14443ARead(&adr, 4, out, &err, port); }, 0x46, {0x04}},
      {"Write", [&] { return ISO14443AWrite(&adr, 4, block, &err, port); }, 0x47, Cat({{0x04}, block_bytes})},
      {"ULWrite",
       [&] { return ISO14443AULWrite(&adr, 5, page, &err, port); },
       0x7B,
       {0x05, 0xA0, 0xA1, 0xA2, 0xA3}},
      {"CheckWrite", [&] { return ISO14443ACheckWrite(&adr, uid, 0x60, 4, block, &err, port); }, 0x53,
       Cat({{0x12, 0x34, 0x56, 0x78, 0x60, 0x04}, block_bytes})},
      {"InitValue -2",
       [&] { return ISO14443AInitValue(&adr, 5, &minus_two, &err, port); },
       0x78,
       {0x05, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"Increment 1",
       [&] { return ISO14443AIncrement(&adr, 5, &one, &err, port); },
       0x48,
       {0x05, 0x01, 0x00, 0x00, 0x00}},
      {"Decrement",
       [&] { return ISO14443ADecrement(&adr, 5, &word, &err, port); },
       0x49,
       {0x05, 0x04, 0x03, 0x02, 0x01}},
      {"ReadValue",
       [&] {
         int v = 0;
         return ISO14443AReadValue(&adr, 5, &v, &err, port);
       },
       0x79,
       {0x05}},
      {"Restore", [&] { return ISO14443ARestore(&adr, 5, &err, port); }, 0x4A, {0x05}},
      {"Transfer", [&] { return ISO14443ATransfer(&adr, 6, &err, port); }, 0x4B, {0x06}},
      {"Value: Param3 after the value",
       [&] { return ISO14443AValue(&adr, 0xC1, 5, &thousand, 6, &err, port); },
       0x70,
       {0xC1, 0x05, 0xE8, 0x03, 0x00, 0x00, 0x06}},
      {"LoadKey: key in caller's order", [&] { return ISO14443ALoadKey(&adr, 0x60, 1, key, &err, port); },
       0x4C, Cat({{0x60, 0x01}, key_bytes})},
      {"ReadE2", [&] { return ISO14443AReadE2(&adr, 0x10, 4, out, &err, port); }, 0x61, {0x10, 0x04}},
      {"WriteE2 Count 0",
       [&] { return ISO14443AWriteE2(&adr, 0x20, 0, nullptr, &err, port); },
       0x62,
       {0x20, 0x00}},
      {"WriteE2 Count 16", [&] { return ISO14443AWriteE2(&adr, 0x20, 16, block, &err, port); }, 0x62,
       Cat({{0x20, 0x10}, block_bytes})},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(Sent(), Hex(Expected(adr, c.command, c.params))) << c.name;
  }
}

TEST_F(Iso14443A, FrameLengthsAtTheLimits) {
  unsigned char block[16] = {}, uid[4] = {}, data[248] = {}, resp[251], len = 16;
  int v = 7;
  struct Case {
    const char* name;
    std::function<int()> call;
    size_t frame_size;
  } cases[] = {
      {"Write of block 4", [&] { return ISO14443AWrite(&adr, 4, block, &err, port); }, 23},
      {"CheckWrite", [&] { return ISO14443ACheckWrite(&adr, uid, 0, 0, block, &err, port); }, 28},
      {"Value", [&] { return ISO14443AValue(&adr, 0, 0, &v, 0, &err, port); }, 13},
      {"WriteE2 Count 0", [&] { return ISO14443AWriteE2(&adr, 0, 0, block, &err, port); }, 8},
      {"WriteE2 Count 16", [&] { return ISO14443AWriteE2(&adr, 0, 16, block, &err, port); }, 24},
      {"WriteE2 Count 248", [&] { return ISO14443AWriteE2(&adr, 0, 248, data, &err, port); }, 256},
      {"Transparent DataLen 0",
       [&] { return ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 0, &len, nullptr, resp, &err, port); }, 10},
      {"Transparent DataLen 246",
       [&] { return ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 246, &len, data, resp, &err, port); }, 256},
  };
  for (const Case& c : cases) {
    c.call();
    const auto requests = r.TakeRequests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].size(), c.frame_size) << c.name;
    EXPECT_EQ(requests[0][0], static_cast<uint8_t>(c.frame_size - 1)) << c.name << ": the length byte";
  }
  // The transparent frame: options, DataLen, the preset RespLen, then the data.
  unsigned char three[3] = {0x0A, 0x00, 0x60};
  len = 0x11;
  ISO14443ATransparentCmd(&adr, 0x1CF, 0x0F, 3, &len, three, resp, &err, port);
  EXPECT_EQ(Sent(), Hex(Expected(adr, 0x89, {0xCF, 0x0F, 0x03, 0x11, 0x0A, 0x00, 0x60})));
}

TEST_F(Iso14443A, LengthsAFrameCannotCarryAreRefusedUnsent) {
  std::vector<unsigned char> buf(300, 0);
  unsigned char len = 16;
  const int refused[] = {
      ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 247, &len, buf.data(), buf.data(), &err, port),
      ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, -1, &len, buf.data(), buf.data(), &err, port),
      ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 1, nullptr, buf.data(), buf.data(), &err, port),
      ISO14443AWriteE2(&adr, 0, 249, buf.data(), &err, port),
      ISO14443AWriteE2(&adr, 0, 0x100, buf.data(), &err, port),
      ISO14443AReadE2(&adr, 0, 252, buf.data(), &err, port),
      ISO14443ARead(&adr, 4, nullptr, &err, port),
      ISO14443AAuthKey(&adr, 0x60, 4, nullptr, &err, port),
      ISO14443ARequest(nullptr, 0x26, buf.data(), &err, port),
  };
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(refused[i], RESULT_BAD_PARAM) << "case " << i;
  EXPECT_TRUE(r.TakeRequests().empty());
  EXPECT_EQ(len, 16);
  EXPECT_EQ(err, 0xEE);
}

TEST_F(Iso14443A, AnticollisionUidGoesBackUnchangedIntoTheSelect) {
  unsigned char uid[4] = {}, again[4] = {}, sak = 0;
  // The two names of each pair send the same bytes.
  Script(Answer{0, {0x9C, 0x01, 0x7F, 0xE3}});
  ASSERT_EQ(ISO14443AAnticoll(&adr, 0x26, uid, &err, port), RESULT_OK);
  const std::string by_short_name = Sent();
  Script(Answer{0, {0x9C, 0x01, 0x7F, 0xE3}});
  ASSERT_EQ(ISO14443AAnticollLevel1(&adr, 0x26, again, &err, port), RESULT_OK);
  EXPECT_EQ(Sent(), by_short_name);
  EXPECT_EQ(by_short_name, Hex(Expected(adr, 0x42, {0x26})));
  EXPECT_EQ(Hex(Bytes(uid, uid + 4)), "9C 01 7F E3");
  EXPECT_EQ(Hex(Bytes(again, again + 4)), "9C 01 7F E3");

  Script(Answer{0, {0x08}});
  ASSERT_EQ(ISO14443ASelect(&adr, uid, &sak, &err, port), RESULT_OK);
  const std::string select = Sent();
  EXPECT_EQ(select, Hex(Expected(adr, 0x43, {0x9C, 0x01, 0x7F, 0xE3})));
  EXPECT_EQ(sak, 0x08);
  Script(Answer{0, {0x08}});
  ASSERT_EQ(ISO14443ASelectLevel1(&adr, uid, &sak, &err, port), RESULT_OK);
  EXPECT_EQ(Sent(), select);
  EXPECT_EQ(err, 0xEE) << "ErrorCode is written only on status 0x10";
}

// Status 0x10 writes the card's code and nothing else; another status writes nothing at all.
TEST_F(Iso14443A, CardErrorWritesOnlyErrorCode) {
  std::array<unsigned char, 251> out;
  unsigned char len = 16, sak = 0xEE, key[6] = {}, uid[4] = {};
  int value = 0x5EEDBEEF;
  const std::function<int()> calls[] = {
      [&] { return ISO14443ARequest(&adr, 0x26, out.data(), &err, port); },
      [&] { return ISO14443AAnticoll(&adr, 0, out.data(), &err, port); },
      [&] { return ISO14443ASelectLevel2(&adr, uid, &sak, &err, port); },
      [&] { return ISO14443AULAnticoll(&adr, 0, out.data(), &err, port); },
      [&] { return ISO14443AHalt(&adr, &err, port); },
      [&] { return ISO14443AAuthKey(&adr, 0x60, 4, key, &err, port); },
      [&] { return ISO14443ARead(&adr, 4, out.data(), &err, port); },
      [&] { return ISO14443AReadValue(&adr, 5, &value, &err, port); },
      [&] { return ISO14443AReadE2(&adr, 0, 8, out.data(), &err, port); },
      [&] { return ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 0, &len, nullptr, out.data(), &err, port); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    out.fill(0xEE);
    err = 0xEE;
    Script(Answer{0x10, {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
    EXPECT_EQ(calls[i](), 0x10) << "case " << i;
    EXPECT_EQ(err, 0x05) << "case " << i;
    Script(Answer{0x01, {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
    err = 0xEE;
    EXPECT_EQ(calls[i](), 0x01) << "case " << i;
    EXPECT_EQ(err, 0xEE) << "case " << i;
    EXPECT_TRUE(AllEE(out.data(), out.size())) << "case " << i;
  }
  EXPECT_EQ(sak, 0xEE);
  EXPECT_EQ(len, 16);
  EXPECT_EQ(value, 0x5EEDBEEF);
}

TEST_F(Iso14443A, AnswersAreCopiedFromTheirFixedPlaces) {
  unsigned char atqa[2] = {}, ul[7] = {}, e2[8];
  Script(Answer{0, {0x44, 0x00}});
  ASSERT_EQ(ISO14443ARequest(&adr, 0x52, atqa, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(atqa, atqa + 2)), "44 00");
  Script(Answer{0, {0x04, 0x15, 0x9E, 0x2A, 0x7C, 0x31, 0x80}});
  ASSERT_EQ(ISO14443AULAnticoll(&adr, 0, ul, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(ul, ul + 7)), "04 15 9E 2A 7C 31 80");
  // The count comes from the caller: a longer answer gives exactly Count bytes.
  std::fill(std::begin(e2), std::end(e2), 0xEE);
  Script(Answer{0, {1, 2, 3, 4, 5, 6}});
  ASSERT_EQ(ISO14443AReadE2(&adr, 0, 4, e2, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(e2, e2 + 8)), "01 02 03 04 EE EE EE EE");
}

TEST_F(Iso14443A, ValuesTravelLeastSignificantByteFirst) {
  struct Case {
    Bytes answer;
    int value;
  } cases[] = {{{0x10, 0x27, 0x00, 0x00}, 10000},
               {{0xFE, 0xFF, 0xFF, 0xFF}, -2},
               {{0x01, 0x00, 0x00, 0x80}, INT32_MIN + 1}};
  for (const Case& c : cases) {
    int v = 0;
    Script(Answer{0, c.answer});
    ASSERT_EQ(ISO14443AReadValue(&adr, 5, &v, &err, port), RESULT_OK);
    EXPECT_EQ(v, c.value) << Hex(c.answer);
  }
}

// An answer too short for what the function returns is no answer: nothing written.
TEST_F(Iso14443A, ShortAnswerIsABadResponse) {
  std::array<unsigned char, 16> out;
  out.fill(0xEE);
  int value = 3;
  unsigned char sak = 0xEE;
  unsigned char uid[4] = {};
  Script(Answer{0, {0x01, 0x02, 0x03}});
  EXPECT_EQ(ISO14443ARead(&adr, 4, out.data(), &err, port), RESULT_BAD_RESPONSE);
  Script(Answer{0, {0x01, 0x02, 0x03}});
  EXPECT_EQ(ISO14443AReadValue(&adr, 4, &value, &err, port), RESULT_BAD_RESPONSE);
  Script(Answer{0, {0x01, 0x02, 0x03}});
  EXPECT_EQ(ISO14443AAnticoll(&adr, 0, out.data(), &err, port), RESULT_BAD_RESPONSE);
  Script(Answer{0, {}});
  EXPECT_EQ(ISO14443ASelect(&adr, uid, &sak, &err, port), RESULT_BAD_RESPONSE);
  Script(Answer{0, {0x01, 0x02, 0x03}});
  EXPECT_EQ(ISO14443AReadE2(&adr, 0, 4, out.data(), &err, port), RESULT_BAD_RESPONSE);
  EXPECT_TRUE(AllEE(out.data(), out.size()));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(sak, 0xEE);
}

TEST_F(Iso14443A, TransparentRespLenFollowsTheAnswer) {
  std::array<unsigned char, 251> resp;
  resp.fill(0xEE);
  unsigned char len = 16, block[2] = {0x0A, 0x00};

  Script(Answer{0, {0x0A, 0x00, 0x90}});
  ASSERT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp.data(), &err, port), RESULT_OK);
  EXPECT_EQ(len, 3) << "whatever the preset";
  EXPECT_EQ(Hex(Bytes(resp.begin(), resp.begin() + 4)), "0A 00 90 EE");

  len = 16;
  resp.fill(0xEE);
  Script(Answer{0, {}});
  ASSERT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp.data(), &err, port), RESULT_OK);
  EXPECT_EQ(len, 16) << "no answer byte keeps the preset";
  EXPECT_EQ(resp[0], 0xEE);

  Script(Answer{0x10, {0x01}});
  EXPECT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp.data(), &err, port), 0x10);
  EXPECT_EQ(err, 0x01);
  EXPECT_EQ(len, 16) << "a card error keeps the preset";

  // The longest answer a frame holds fills the 251 bytes the caller must provide.
  Script(Answer{0, Bytes(251, 0x42)});
  ASSERT_EQ(ISO14443ATransparentCmd(&adr, 0xCF, 0x0F, 2, &len, block, resp.data(), &err, port), RESULT_OK);
  EXPECT_EQ(len, 251);
  EXPECT_EQ(resp[250], 0x42);
}

}  // namespace

// A key goes out in its frame and nowhere else stays behind: the library's frame buffer holds none
// of its bytes once the command is done.
TEST_F(Iso14443A, KeysDoNotStayInTheFrameBuffer) {
  unsigned char key[6] = {0xA7, 0x3C, 0x91, 0x5E, 0xD2, 0x48}, err = 0;
  const auto holds_key = [&] {
    const auto& tx = r.Buffers().TxFrame;
    return std::search(std::begin(tx), std::end(tx), std::begin(key), std::end(key)) != std::end(tx);
  };
  ISO14443ALoadKey(&adr, 0x60, 1, key, &err, port);
  EXPECT_FALSE(holds_key()) << "load key";
  EXPECT_NE(Sent().find("A7 3C 91 5E D2 48"), std::string::npos) << "the key did go out";
  ISO14443AAuthKey(&adr, 0x60, 4, key, &err, port);
  EXPECT_FALSE(holds_key()) << "authenticate with a key";
}
