// ISO14443B cards: the exact request frames, how the answers are split and copied, and the card
// model end to end (request, ATTRIB, transparent channel, halt, several cards).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/mode_fixture.h"
#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Answer;
using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::test::Counting;
using vorlex::test::Frame;
using vorlex::test::Hex;

// Describes one card for the simulator. The first byte of app_data is the family that a request
// can filter on, as the tests with two cards use it, and mbli is what a later Select reports back.
nlohmann::json TypeBCard(const std::string& pupi, const std::string& app_data = "00 00 00 01") {
  return {
      {"kind", "iso14443b"}, {"pupi", pupi}, {"app_data", app_data}, {"prot_info", "00 81 71"}, {"mbli", 2}};
}

std::shared_ptr<vorlex::sim::Reader> Deck(std::initializer_list<nlohmann::json> cards) {
  // Built explicitly: a one-element braced list would otherwise become the element itself with Clang.
  nlohmann::json deck = nlohmann::json::object();
  // Made an array before the loop, so that "cards" is an array even when no card is given.
  deck["cards"] = nlohmann::json::array();
  for (const auto& card : cards) deck["cards"].push_back(card);
  return vorlex::sim::BuildReader(deck);
}

// Runs each test in ISO14443B mode against a card model. With a scripted answer or an injected
// fault, the test controls the reply and checks how it is unpacked; with neither, the call reaches
// the emulated card, whose state then decides the result.
class Iso14443B : public vorlex::test::ReaderInMode {
 protected:
  // The default deck holds one card. A derived fixture passes its own deck, which has to be given
  // here because the base class takes the reader while it is being built.
  explicit Iso14443B(std::shared_ptr<vorlex::sim::Reader> reader = Deck({TypeBCard("B1 4C 0E 21")}))
      : ReaderInMode(21, ChangeTo14443B, std::move(reader)) {}

  unsigned char pupi[4] = {}, app[4] = {}, prot[3] = {}, cid = 0xEE, mbli = 0xEE, err = 0xEE;
};

TEST_F(Iso14443B, EveryCommandSendsItsFrame) {
  unsigned char in_pupi[4] = {0x11, 0x22, 0x33, 0x44}, data[3] = {0xA0, 0xA1, 0xA2}, resp[8];
  struct Case {
    const char* name;
    std::function<int()> call;
    // The frame from its length byte on, written out by hand except for the CRC, which Frame
    // appends. In the first row 0x06 counts the address, the command, 0x1B, one parameter and two
    // CRC bytes.
    Bytes frame;
  } cases[] = {
      {"Request, Param2 0", [&] { return ISO14443BRequest(&adr, 0x100, 0x100, pupi, app, prot, &err, port); },
       Frame({0x06, adr, 0x81, 0x1B, 0x00})},
      {"Request, Param2 1", [&] { return ISO14443BRequest(&adr, 0x05, 0x01, pupi, app, prot, &err, port); },
       Frame({0x07, adr, 0x82, 0x1B, 0x05, 0x01})},
      {"Anticoll, Param2 0", [&] { return ISO14443BAnticoll(&adr, 0x00, 0, pupi, app, prot, &err, port); },
       Frame({0x06, adr, 0x83, 0x1B, 0x00})},
      {"Anticoll, Param2 8", [&] { return ISO14443BAnticoll(&adr, 0x30, 0x08, pupi, app, prot, &err, port); },
       Frame({0x07, adr, 0x84, 0x1B, 0x30, 0x08})},
      {"Select", [&] { return ISO14443BSelect(&adr, in_pupi, 1, 2, 3, 4, 0x105, &cid, &mbli, &err, port); },
       Frame({0x0E, adr, 0x85, 0x1B, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03, 0x04, 0x05})},
      {"Halt", [&] { return ISO14443BHalt(&adr, in_pupi, &err, port); },
       Frame({0x09, adr, 0x86, 0x1B, 0x11, 0x22, 0x33, 0x44})},
      {"TransparentCmd",
       [&] { return ISO14443BTransparentCmd(&adr, 0xCF, 0x0F, 3, 8, data, resp, &err, port); },
       Frame({0x0C, adr, 0x89, 0x1B, 0xCF, 0x0F, 0x03, 0x08, 0xA0, 0xA1, 0xA2})},
  };
  // The rows show that Param2 selects the command: zero sends 0x81 or 0x83 with one parameter,
  // anything else 0x82 or 0x84 with both. The low byte decides, since 0x100 counts as zero in the
  // first row.
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(Sent(), Hex(c.frame)) << c.name;
  }
  EXPECT_EQ(cases[4].frame.size(), 15u) << "the select is a 15-byte frame";
}

TEST_F(Iso14443B, AnswersAreSplitIntoTheirFields) {
  // Eleven bytes numbered in order, so each output shows which part of the answer it came from:
  // bytes 1 to 4 go to pupi, 5 to 8 to app and 9 to 11 to prot.
  r.server().ScriptAnswer({Answer{0x00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}});
  ASSERT_EQ(ISO14443BAnticoll(&adr, 0, 0, pupi, app, prot, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(pupi, pupi + 4)), "01 02 03 04");
  EXPECT_EQ(Hex(Bytes(app, app + 4)), "05 06 07 08");
  EXPECT_EQ(Hex(Bytes(prot, prot + 3)), "09 0A 0B");
  EXPECT_EQ(err, 0xEE);

  // One byte: CID in the low nibble, MBLI in the high.
  unsigned char in_pupi[4] = {};
  r.server().ScriptAnswer({Answer{0x00, {0x81}}});
  ASSERT_EQ(ISO14443BSelect(&adr, in_pupi, 0, 0, 0, 0, 0, &cid, &mbli, &err, port), RESULT_OK);
  EXPECT_EQ(cid, 1);
  EXPECT_EQ(mbli, 8);
}

TEST_F(Iso14443B, FailuresWriteOnlyWhatTheirPathNames) {
  unsigned char in_pupi[4] = {}, data[1] = {0}, resp[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  struct Case {
    const char* name;
    // Run again before every call, since a scripted answer or a fault is used up by one command.
    std::function<void()> arrange;
    int result;
    // In this mode 0x1B is the status that carries a card's code. Under 0x10 the same byte 0x42
    // must leave ErrorCode alone.
    unsigned char err;
  } cases[] = {
      {"card error",
       [&] {
         r.server().ScriptAnswer({Answer{0x1B, {0x42}}});
       },
       0x1B, 0x42},
      {"reader status",
       [&] {
         r.server().ScriptAnswer({Answer{0x10, {0x42}}});
       },
       0x10, 0xEE},
      {"bad CRC", [&] { r.server().InjectFault({Fault::Kind::BadCrc}); }, RESULT_CRC_ERROR, 0xEE},
  };
  for (const Case& c : cases) {
    for (int command = 0; command < 3; ++command) {
      err = 0xEE;
      std::memset(pupi, 0xEE, 4);
      // resp[0] stands for the whole transparent response: a copy starts at its first byte.
      cid = mbli = resp[0] = 0xEE;
      c.arrange();
      const int result = command == 0 ? ISO14443BRequest(&adr, 0, 0, pupi, app, prot, &err, port)
                         : command == 1
                             ? ISO14443BSelect(&adr, in_pupi, 0, 0, 0, 0, 0, &cid, &mbli, &err, port)
                             : ISO14443BTransparentCmd(&adr, 0, 0, 1, 4, data, resp, &err, port);
      EXPECT_EQ(result, c.result) << c.name << ", command " << command;
      EXPECT_EQ(err, c.err) << c.name << ", command " << command;
      // One comparison covers the outputs of all three commands. A byte that loses any bit of
      // 0xEE, such as 0x00 or 0x42, pulls the AND away from 0xEE.
      EXPECT_EQ(pupi[0] & cid & mbli & resp[0], 0xEE) << c.name << ", command " << command;
    }
  }
}

// A success answer without the bytes a command hands back writes nothing: otherwise the CRC and
// whatever an earlier answer left in the receive buffer would pass for the card's fields.
TEST_F(Iso14443B, ASuccessTooShortForItsFieldsWritesNothing) {
  unsigned char in_pupi[4] = {};
  struct Case {
    const char* name;
    Bytes payload;
    std::function<int()> call;
  } cases[] = {
      {"Request, 10 of 11 ATQB bytes", Counting(10, 1),
       [&] { return ISO14443BRequest(&adr, 0, 0, pupi, app, prot, &err, port); }},
      {"Anticoll, no data", {}, [&] { return ISO14443BAnticoll(&adr, 0, 1, pupi, app, prot, &err, port); }},
      {"Select, no data",
       {},
       [&] { return ISO14443BSelect(&adr, in_pupi, 0, 0, 0, 0, 0, &cid, &mbli, &err, port); }},
  };
  for (const Case& c : cases) {
    // A full answer first, so that its bytes lie in the receive buffer.
    r.server().ScriptAnswer({Answer{0x00, Counting(11, 0x40)}});
    // Besides filling the receive buffer, this shows that the same request succeeds when all 11
    // bytes arrive, so the later refusal is due to length alone.
    ASSERT_EQ(ISO14443BRequest(&adr, 0, 0, pupi, app, prot, &err, port), RESULT_OK) << c.name;
    std::memset(pupi, 0xEE, 4);
    std::memset(app, 0xEE, 4);
    std::memset(prot, 0xEE, 3);
    // Filled after the priming request, because that request writes the outputs too.
    cid = mbli = err = 0xEE;
    r.server().ScriptAnswer({Answer{0x00, c.payload}});
    EXPECT_EQ(c.call(), RESULT_BAD_RESPONSE) << c.name;
    EXPECT_EQ(Hex(Bytes(pupi, pupi + 4)) + " " + Hex(Bytes(app, app + 4)) + " " + Hex(Bytes(prot, prot + 3)),
              "EE EE EE EE EE EE EE EE EE EE EE")
        << c.name;
    EXPECT_EQ(cid & mbli & err, 0xEE) << c.name;
  }
}

TEST_F(Iso14443B, TransparentCopiesWhatWasAskedFor) {
  unsigned char data[1] = {0x01}, resp[6];
  // RespLen 0: nothing written even on success.
  std::memset(resp, 0xEE, sizeof resp);
  r.server().ScriptAnswer({Answer{0x00, {0x90, 0x00}}});
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 1, 0, data, resp, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(resp, resp + 6)), "EE EE EE EE EE EE");
  // 0x1B comes from the reader with no card active, so the call was sent and not rejected for its
  // null pointers.
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 0, 0, nullptr, nullptr, &err, port), 0x1B)
      << "no data and no response buffer are fine when their lengths are 0";

  // More asked for than the answer holds: the rest is 0, never an earlier answer's bytes.
  r.server().ScriptAnswer({Answer{0x00, {0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F}}});
  ASSERT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 1, 6, data, resp, &err, port), RESULT_OK);
  std::memset(resp, 0xEE, sizeof resp);
  r.server().ScriptAnswer({Answer{0x00, {0xA1, 0xA2}}});
  // Five bytes are asked for and two arrive: A1 A2 is followed by three zeros, not by 5C 5D 5E
  // from the answer before. The sixth byte lies beyond RespLen and keeps its filler.
  ASSERT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 1, 5, data, resp, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(resp, resp + 6)), "A1 A2 00 00 00 EE");
}

TEST_F(Iso14443B, ArgumentsTheFrameCannotCarryAreRefusedUnsent) {
  unsigned char data[300] = {}, resp[255];
  // 247 data bytes need 4 + 247 + 6 = 257 bytes, one more than a frame can have. The calls after
  // it each withhold a pointer the command needs.
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 247, 0, data, resp, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 1, 0, nullptr, resp, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 0, 4, data, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO14443BSelect(&adr, nullptr, 0, 0, 0, 0, 0, &cid, &mbli, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO14443BHalt(&adr, nullptr, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(ISO14443BRequest(&adr, 0, 0, nullptr, app, prot, &err, port), RESULT_BAD_PARAM);
  EXPECT_EQ(r.TakeRequests().size(), 0u);
  // 246 is the longest that fits: its frame length byte is 255.
  EXPECT_NE(ISO14443BTransparentCmd(&adr, 0, 0, 246, 0, data, resp, &err, port), RESULT_BAD_PARAM);
  auto sent = r.TakeRequests();
  // One frame in total. The queue was empty after the refusals, so this is the 246-byte call's
  // own.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 256u);
  EXPECT_EQ(sent[0][0], 0xFF);
}

TEST_F(Iso14443B, TheCardEndToEnd) {
  // The steps from here on depend on their order: the request finds the card and supplies the
  // PUPI, the Select makes it active, the transparent command needs it active, and Halt ends that.
  ASSERT_EQ(ISO14443BRequest(&adr, 0x00, 0, pupi, app, prot, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(pupi, pupi + 4)), "B1 4C 0E 21");
  EXPECT_EQ(Hex(Bytes(app, app + 4)), "00 00 00 01");
  EXPECT_EQ(Hex(Bytes(prot, prot + 3)), "00 81 71");

  // The card takes a CID (protocol info bit) and has MBLI 2.
  ASSERT_EQ(ISO14443BSelect(&adr, pupi, 0x00, 0x00, 0x01, 0x03, 0x00, &cid, &mbli, &err, port), RESULT_OK);
  // The 3 is the fourth value passed after pupi, given back by the card. The 2 is the mbli that
  // TypeBCard put in the deck.
  EXPECT_EQ(cid, 3);
  EXPECT_EQ(mbli, 2);

  unsigned char data[3] = {0x00, 0xB0, 0x01}, resp[5];
  // The emulated card echoes the data and adds 90 00, so three bytes sent give five back, and
  // RespLen is chosen to match.
  ASSERT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 3, 5, data, resp, &err, port), RESULT_OK);
  EXPECT_EQ(Hex(Bytes(resp, resp + 5)), "00 B0 01 90 00");

  ASSERT_EQ(ISO14443BHalt(&adr, pupi, &err, port), RESULT_OK);
  EXPECT_EQ(ISO14443BTransparentCmd(&adr, 0, 0, 3, 5, data, resp, &err, port), 0x1B)
      << "halted: nothing active";
  EXPECT_EQ(ISO14443BRequest(&adr, 0x00, 0, pupi, app, prot, &err, port), 0x1B)
      << "a halted card ignores REQB";
  // The code for no card answering, as opposed to 0x02 for a collision.
  EXPECT_EQ(err, 0x01);
  EXPECT_EQ(ISO14443BRequest(&adr, 0x00, 0x08, pupi, app, prot, &err, port), RESULT_OK) << "WUPB wakes it";
}

// Two cards that differ in PUPI and in the first app_data byte, 0x10 against 0x20, so they can be
// told apart by either one.
class SeveralCards : public Iso14443B {
 protected:
  SeveralCards()
      : Iso14443B(Deck({TypeBCard("01 01 01 01", "10 00 00 01"), TypeBCard("02 02 02 02", "20 00 00 01")})) {}
};

TEST_F(SeveralCards, RequestCollidesAndAnticollisionSeparatesThem) {
  // Param2 0 gives a single slot, so two cards in the same family filter must collide.
  EXPECT_EQ(ISO14443BRequest(&adr, 0x00, 0, pupi, app, prot, &err, port), 0x1B);
  EXPECT_EQ(err, 0x02) << "both answer in the one slot";
  ASSERT_EQ(ISO14443BRequest(&adr, 0x20, 0, pupi, app, prot, &err, port), RESULT_OK)
      << "only family 2 answers";
  EXPECT_EQ(pupi[0], 0x02);

  // Halt each card the anticollision finds until none is left; a round where both draw the same
  // slot reports a collision and is run again.
  std::string found;
  // Each card found adds three characters, such as "01 ", so the length is 3 after one card and 6
  // after two, which ends the loop. The limit of 40 rounds keeps repeated collisions from running
  // forever.
  for (int round = 0; round < 40 && found.size() < 4; ++round) {
    const int result = ISO14443BAnticoll(&adr, 0x00, 0, pupi, app, prot, &err, port);
    if (result == 0x1B && err == 0x02) continue;
    ASSERT_EQ(result, RESULT_OK);
    found += Hex(Bytes(pupi, pupi + 1)) + " ";
    // Without the halt, the card just found would answer the next round too and could be listed
    // twice.
    ASSERT_EQ(ISO14443BHalt(&adr, pupi, &err, port), RESULT_OK);
  }
  // Which card is found first depends on the slots they draw, so both orders are right.
  EXPECT_TRUE(found == "01 02 " || found == "02 01 ") << found;
  EXPECT_EQ(ISO14443BAnticoll(&adr, 0x00, 0, pupi, app, prot, &err, port), 0x1B);
  EXPECT_EQ(err, 0x01) << "both halted";
}

}  // namespace
