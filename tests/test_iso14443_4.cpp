// ISO14443-4 processor cards: the blocks the senders build (block numbers, CID, expected answer
// lengths), what they refuse, the waiting-time check, and APDUs end to end against the card model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "activated_card.h"
#include "iso14443_4/processor_card.h"
#include "iso14443_4/protocol_state.h"
#include "link/state.h"

namespace {

using vorlex::iso14443_4::ProtocolOf;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::sim::iso14443_4::ProcessorCard;
using vorlex::test::ActivatedCard;
using vorlex::test::Hex;

using Sender = int(VORLEX_CALL*)(unsigned char*, unsigned char*, int, unsigned char*, unsigned char*,
                                 unsigned char*, int);

class ProcessorCardTest : public ::testing::Test {
 protected:
  // The connection's frames and sessions inside the library.
  vorlex::link::Context& Buffers() { return field.r.Buffers(); }
  void SetUp() override {
    ASSERT_EQ(field.Activate(), 0x20);
    ProtocolOf(Buffers()).CardCid = 0;  // as at load, whatever an earlier test in this process left
  }

  // Sends `data` with `send`; the card's answer lands in response/resp_len.
  int Call(Sender send, Bytes data) {
    // A value unlike the presets used by the senders, so a test can tell that RespLen was set.
    resp_len = 0x55;
    return send(&field.r.adr, data.data(), static_cast<int>(data.size()), response, &resp_len, &error,
                field.r.port());
  }
  // Meaningful after a successful exchange only; after a failed one resp_len is the sender's
  // preset and not the length of an answer.
  Bytes Answer() const { return Bytes(response, response + resp_len); }
  // RATS (CID 0, 256-byte frames) and a PPS, after which the numbering starts at block 0.
  void StartProtocol(uint8_t cid = 0) {
    // The low four bits of the RATS parameter carry the CID, and the PPS start byte has to name
    // the same one.
    ASSERT_EQ(Call(SetRATS28, {0xE0, static_cast<uint8_t>(0x80 | cid)}), RESULT_OK);
    ASSERT_EQ(Call(SetPPS28, {static_cast<uint8_t>(0xD0 | cid), 0x11, 0x00}), RESULT_OK);
    // Forgets the blocks recorded so far, so that a test sees just its own.
    field.Sent();
  }

  // Declared before field, whose initializer uses it: members are initialized in order of
  // declaration. The second argument is the PIN that Verifypin28 has to present.
  std::shared_ptr<ProcessorCard> card =
      std::make_shared<ProcessorCard>(Bytes{0x3B, 0x6E, 0x12, 0xA7}, Bytes{'1', '2', '3', '4'});
  ActivatedCard field{41, card};
  unsigned char response[256] = {}, resp_len = 0, error = 0;
};

// SELECT by the file identifier 0001. P2 = 0x0C asks for no file information, so a good answer is
// just the status 90 00.
const Bytes kSelectEf1 = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x00, 0x01};

// First in the file: with no sender run before it in the process, the state is the load state.
TEST_F(ProcessorCardTest, AfterLoadTheFirstIBlocksAreBlockZeroThenOne) {
  ASSERT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0B) << "run this test in a process of its own (ctest does)";
  ASSERT_EQ(Call(SetRATS28, {0xE0, 0x80}), RESULT_OK);
  field.Sent();
  EXPECT_EQ(Call(Select28, kSelectEf1), RESULT_OK);
  EXPECT_EQ(Hex(field.Last().block), "0A 00 00 A4 00 0C 02 00 01");
  EXPECT_EQ(Hex(Answer()), "0A 00 90 00") << "the card's block number agrees";
  EXPECT_EQ(Call(Select28, kSelectEf1), RESULT_OK);
  EXPECT_EQ(Hex(field.Last().block), "0B 00 00 A4 00 0C 02 00 01");
  EXPECT_EQ(Hex(Answer()), "0B 00 90 00");
  EXPECT_EQ(field.WithCard([&] { return card->repeated_block_numbers(); }), 0);
}

TEST_F(ProcessorCardTest, RatsSetsTheCardCidThatTheIBlocksCarry) {
  EXPECT_EQ(Call(SetRATS28, {0xE0, 0x51}), RESULT_OK);
  EXPECT_EQ(Hex(field.r.TakeRequests().at(0)),
            Hex(vorlex::test::Frame({0x0B, field.r.adr, 0x89, 0x10, 0xCF, 0x0F, 0x02, 0x10, 0xE0, 0x51})))
      << "the RATS goes as it is, expecting 16 bytes";
  EXPECT_EQ(Hex(Answer()), "0A 78 77 81 02 56 58 34 50 43") << "the ATS, its count in RespLen";
  EXPECT_EQ(ProtocolOf(Buffers()).CardCid, 1);
  EXPECT_EQ(field.WithCard([&] { return card->cid(); }), 1);

  const uint8_t pcb = ProtocolOf(Buffers()).BlockPcb == 0x0A ? 0x0B : 0x0A;
  EXPECT_EQ(Call(Writekey28, kSelectEf1), RESULT_OK);
  const auto sent = field.Last();
  EXPECT_EQ(sent.block.at(0), pcb);
  EXPECT_EQ(sent.block.at(1), 0x01) << "the CID from the RATS";
  EXPECT_EQ(Hex(Bytes(response + 1, response + resp_len)), "01 90 00") << "the card answered its own CID";

  // A block for another CID: the card stays silent, the reader reports the card error.
  ProtocolOf(Buffers()).CardCid = 2;
  EXPECT_EQ(Call(Select28, kSelectEf1), 0x10);
  EXPECT_EQ(error, 0x01);
  EXPECT_EQ(resp_len, 4) << "the preset stays when the exchange fails";
  field.Sent();

  // A RATS shorter than 2 bytes has no CID: refused, nothing sent, nothing changed.
  unsigned char rats[1] = {0xE0};
  EXPECT_EQ(SetRATS28(&field.r.adr, rats, 1, response, &resp_len, &error, field.r.port()), RESULT_BAD_PARAM);
  EXPECT_EQ(ProtocolOf(Buffers()).CardCid, 2);
  EXPECT_TRUE(field.Sent().empty());
}

TEST_F(ProcessorCardTest, SendersShareTheirBlockAndPresetTheirAnswerLength) {
  const Bytes apdu = {0x00, 0xB0, 0x00, 0x00, 0x04};
  struct Case {
    const char* name;
    Sender send;
    int preset;
  } cases[] = {
      {"Select28", Select28, 4},
      {"ExternalAuthenticate28", ExternalAuthenticate28, 4},
      {"InternalAuthenticate28", InternalAuthenticate28, 4},
      {"ReadRecord28", ReadRecord28, 4},
      {"Writekey28", Writekey28, 3},
      {"Erase28", Erase28, 3},
      {"CreateFile28", CreateFile28, 3},
      {"ReadBinaryFile28", ReadBinaryFile28, 3},
      {"UpdateBinary28", UpdateBinary28, 3},
      {"UpdateRecord28", UpdateRecord28, 3},
      {"AppendRecord28", AppendRecord28, 3},
      {"Verifypin28", Verifypin28, 3},
  };
  for (const Case& c : cases) {
    ProtocolOf(Buffers()).BlockPcb = 0x0B;
    Call(c.send, apdu);
    const auto sent = field.Last();
    EXPECT_EQ(Hex(sent.block), "0A 00 00 B0 00 00 04") << c.name;
    EXPECT_EQ(sent.resp_len, c.preset) << c.name;
    EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0A) << c.name;
  }
}

TEST_F(ProcessorCardTest, PpsRestartsTheNumberingAndGetChallengeSendsBlockZero) {
  ASSERT_EQ(Call(SetRATS28, {0xE0, 0x80}), RESULT_OK);
  ProtocolOf(Buffers()).BlockPcb = 0x0A;  // whatever came before
  EXPECT_EQ(Call(SetPPS28, {0xD0, 0x11, 0x00}), RESULT_OK);
  EXPECT_EQ(Hex(Answer()), "D0") << "the card confirms the PPS";
  EXPECT_EQ(field.WithCard([&] { return card->active(); }), true);
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, 0x0B);
  field.Sent();

  const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  struct Step {
    Sender send;
    const Bytes& apdu;
    uint8_t pcb;
    int preset;
  } steps[] = {{ReadRecord28, kSelectEf1, 0x0A, 4},
               {GetChallenge28, challenge, 0x0A, 8},
               {Select28, kSelectEf1, 0x0B, 4},
               {GetChallenge28, challenge, 0x0A, 8}};
  for (const Step& s : steps) {
    EXPECT_EQ(Call(s.send, s.apdu), RESULT_OK);
    const auto sent = field.Last();
    EXPECT_EQ(sent.block.at(0), s.pcb);
    EXPECT_EQ(sent.resp_len, s.preset);
  }
  EXPECT_EQ(resp_len, 12) << "control byte, CID, 8 random bytes, 90 00";
  EXPECT_EQ(Hex(Bytes(response + 10, response + 12)), "90 00");
}

TEST_F(ProcessorCardTest, TheBlockNumberAdvancesEvenWhenTheExchangeFails) {
  const uint8_t before = ProtocolOf(Buffers()).BlockPcb;
  field.r.server().InjectFault({Fault::Kind::NoAnswer});
  EXPECT_EQ(Call(Select28, kSelectEf1), RESULT_COMM_ERROR);
  EXPECT_NE(ProtocolOf(Buffers()).BlockPcb, before);
  EXPECT_EQ(resp_len, 4);
  field.Sent();
  EXPECT_EQ(Call(Select28, kSelectEf1), 0x10) << "no RATS yet: the card stays silent";
  EXPECT_EQ(field.Last().block.at(0), before) << "two advances: back to where it was";
}

TEST_F(ProcessorCardTest, AnApduOver98BytesIsRefusedAndNothingSent) {
  Bytes apdu(99, 0x00);
  const uint8_t before = ProtocolOf(Buffers()).BlockPcb;
  EXPECT_EQ(Call(UpdateBinary28, apdu), RESULT_BAD_PARAM);
  unsigned char* data = apdu.data();
  EXPECT_EQ(UpdateBinary28(&field.r.adr, data, 0x163, response, &resp_len, &error, field.r.port()),
            RESULT_BAD_PARAM)
      << "only the low 8 bits of DataLen count: 0x63 = 99";
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, before);
  EXPECT_TRUE(field.Sent().empty());

  apdu.resize(98);
  Call(UpdateBinary28, apdu);
  EXPECT_EQ(field.Last().block.size(), 100u);
}

TEST(CheckWTX28, TellsTheCardsWaitingTimeRequestApart) {
  // A request is recognized by 0xFA (with CID) or 0xF2 (without) together with a length of 3. Only
  // the low 8 bits of the length count, so 0x103 passes as 3, while 2 and 4 do not. An ordinary
  // block starting with 0x0A is not a request.
  struct Case {
    Bytes block;
    int len;
    int expected;
  } cases[] = {{{0xFA, 0x01, 0x05}, 3, 1}, {{0xFA, 0x05}, 2, 0},           {{0xF2, 0x01, 0x00}, 3, 1},
               {{0x0A, 0x01, 0x05}, 3, 0}, {{0xFA, 0x01, 0x05}, 0x103, 1}, {{0xFA, 0x01, 0x05, 0x00}, 4, 0}};
  for (Case& c : cases)
    EXPECT_EQ(CheckWTX28(c.block.data(), c.len), c.expected) << Hex(c.block) << " / " << c.len;
  EXPECT_EQ(CheckWTX28(nullptr, 3), 0);
}

TEST_F(ProcessorCardTest, ApdusOverTheFileSystemWithAWaitingTimeRequest) {
  StartProtocol();
  auto status = [&] { return Hex(Bytes(response + resp_len - 2, response + resp_len)); };
  EXPECT_EQ(Call(Select28, kSelectEf1), RESULT_OK);
  EXPECT_EQ(status(), "90 00");
  EXPECT_EQ(Call(UpdateBinary28, {0x00, 0xD6, 0x00, 0x04, 0x02, 0xCA, 0xFE}), RESULT_OK);
  EXPECT_EQ(status(), "69 82") << "the PIN first";
  EXPECT_EQ(Call(Verifypin28, {0x00, 0x20, 0x00, 0x01, 0x04, '9', '9', '9', '9'}), RESULT_OK);
  EXPECT_EQ(status(), "63 C2");
  EXPECT_EQ(Call(Verifypin28, {0x00, 0x20, 0x00, 0x01, 0x04, '1', '2', '3', '4'}), RESULT_OK);
  EXPECT_EQ(status(), "90 00");

  // The card asks for more time before answering the update; the caller answers until it is done.
  field.WithCard([&] { card->RequestWaitingTime(2); });
  field.Sent();
  EXPECT_EQ(Call(UpdateBinary28, {0x00, 0xD6, 0x00, 0x04, 0x02, 0xCA, 0xFE}), RESULT_OK);
  const uint8_t pcb = ProtocolOf(Buffers()).BlockPcb;
  int asked = 0;
  while (CheckWTX28(response, resp_len) == 1) {
    ASSERT_EQ(Hex(Answer()), "FA 00 01");
    ++asked;
    Bytes wtx = Answer();
    ASSERT_EQ(SendWTX28(&field.r.adr, wtx.data(), 3, response, &resp_len, &error, field.r.port()), RESULT_OK);
    ASSERT_LT(asked, 5);
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Hex(Answer()), pcb == 0x0A ? "0A 00 90 00" : "0B 00 90 00");
  EXPECT_EQ(ProtocolOf(Buffers()).BlockPcb, pcb) << "the waiting-time answers leave the numbering alone";
  const auto sent = field.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Hex(sent[1].block), "FA 00 01");
  EXPECT_EQ(sent[1].resp_len, 3) << "SendWTX28 sends the caller's RespLen";

  EXPECT_EQ(Call(ReadBinaryFile28, {0x00, 0xB0, 0x00, 0x00, 0x08}), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(response + 2, response + resp_len)), "00 00 00 00 CA FE 00 00 90 00");
  EXPECT_EQ(field.WithCard([&] { return card->repeated_block_numbers(); }), 0);
}

}  // namespace
