// The emulator on its own: frames, reader control, the pty server with its faults and pacing, decks.
// Driven through a raw pty client written here, so that nothing of the library is involved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/deck.h"
#include "core/frame.h"
#include "core/reader.h"
#include "core/registry.h"
#include "core/server.h"
#include "core/status.h"
#include "support/sim_fixture.h"

namespace {

using namespace vorlex::sim;
using vorlex::test::Frame;
using vorlex::test::Hex;
using Clock = std::chrono::steady_clock;

// Length 5 counts the address, two command bytes and two CRC bytes. Address 0xFF is the broadcast
// address, so a reader answers it whatever its own address is.
const Bytes kInfoRequest = Frame({0x05, 0xFF, 0x00, 0x00});  // 05 FF 00 00 85 AB

// A serial client on the pty slave, in raw mode, as a host would set it.
class PtyClient {
 public:
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. Raw mode matters
  // because a cooked line would echo input, hold it until a newline, and act on bytes such as 0x0D
  // or 0x11 that are plain data in a frame.
  explicit PtyClient(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~PtyClient() { ::close(fd_); }

  // A short write counts as a failure. ASSERT leaves only this function, so the calling test still
  // runs on to its next line.
  void Send(const Bytes& frame) {
    ASSERT_EQ(::write(fd_, frame.data(), frame.size()), ssize_t(frame.size()));
  }

  // Reads until `want` bytes are in, the line stays quiet for `quiet_ms`, or it is hung up.
  Bytes Read(size_t want = 256, int quiet_ms = 150) {
    Bytes got;
    // One read may take in more than `want` asks for, and the surplus is returned too, so a
    // comparison with the expected bytes also catches extra ones.
    uint8_t buf[256];
    while (got.size() < want) {
      pollfd p{fd_, POLLIN, 0};
      // The quiet time starts afresh after each chunk. A timeout or a poll error ends the read
      // without marking the line as hung up.
      if (::poll(&p, 1, quiet_ms) <= 0) break;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // When the other side of the pty is closed, read gives end of file or an error; both count
      // as a hang-up. The flag stays set for the life of the client.
      if (n <= 0) {
        hung_up_ = true;
        break;
      }
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  bool hung_up() const { return hung_up_; }

 private:
  int fd_;
  bool hung_up_ = false;
};

// Builds the expected answer to an information request: eight payload bytes, words low byte first,
// 13 bytes in the whole frame. The default state is that of a fresh reader, so the result matches
// only while the reported settings are untouched. The address comes from the argument, not from
// the state.
Bytes InfoAnswer(uint8_t address, const ReaderState& s = {}) {
  return EncodeAnswer(
      address, Answer{0,
                      {uint8_t(s.info_word1), uint8_t(s.info_word1 >> 8), s.info_extra[0], s.info_extra[1],
                       s.info_byte, uint8_t(s.info_word2), uint8_t(s.info_word2 >> 8), s.scan_time}});
}

// The address is set before a server has the reader, so no lock is needed here; once a server
// runs, take the reader's mutex to look at its state.
std::shared_ptr<Reader> ReaderAt(uint8_t address) {
  auto reader = std::make_shared<Reader>();
  reader->state().address = address;
  return reader;
}

TEST(SimFrame, CrcAndFrameShapes) {
  const char* digits = "123456789";
  // The check value of CRC-16/MCRF4XX, which pins polynomial, start value and bit order at once.
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x6F91);
  EXPECT_EQ(Hex(kInfoRequest), "05 FF 00 00 85 AB");
  EXPECT_EQ(Hex(EncodeRequest(0xFF, 0x00, 0x00)), "05 FF 00 00 85 AB");

  // Length 8 is address, two command bytes, three data bytes and the CRC; only the three data
  // bytes end up in data.
  auto req = ParseRequest(Frame({0x08, 0x01, 0x00, 0x07, 0x0A, 0x05, 0x03}));
  ASSERT_TRUE(req);
  EXPECT_EQ(req->address, 0x01);
  EXPECT_EQ(req->state, 0x07);
  EXPECT_EQ(Hex(req->data), "0A 05 03");

  // Rejected: any flipped bit, a length byte that disagrees with the size, a frame under 6 bytes.
  for (size_t bit = 0; bit < kInfoRequest.size() * 8; ++bit) {
    // Starts from an intact copy each time, so exactly one of the 48 bits is wrong.
    Bytes bad = kInfoRequest;
    bad[bit / 8] ^= uint8_t(1 << (bit % 8));
    EXPECT_FALSE(ParseRequest(bad)) << "bit " << bit;
  }
  // The CRC is right, but the frame has 7 bytes and its length byte says 5 where 6 would fit, so
  // only the length check can refuse it.
  Bytes longer = Frame({0x05, 0xFF, 0x00, 0x00, 0x00});
  EXPECT_FALSE(ParseRequest(longer));
  // Length and CRC both agree here; the 4-byte frame is refused for its size alone.
  EXPECT_FALSE(ParseRequest(Frame({0x03, 0xFF})));

  const Bytes answer = EncodeAnswer(0x05, Answer{0x01, {0xAA}});
  EXPECT_EQ(answer.size(), 6u);
  EXPECT_EQ(answer[0], 5);
  EXPECT_EQ(answer[1], 0x05);
  EXPECT_EQ(answer[2], 0x01);
  // With the CRC sent low byte first and no final inversion, running it over a whole frame, CRC
  // included, gives 0.
  EXPECT_EQ(Crc16(answer.data(), answer.size()), 0) << Hex(answer);
}

// A family that echoes the request's state byte as the status and its data as the payload.
class EchoFamily : public Family {
 public:
  // The mode decides which card commands reach this family: only those sent while the reader is in
  // ISO15693 mode.
  Mode mode() const override { return Mode::Iso15693; }
  std::vector<Answer> Handle(const Request& req, ReaderState&) override {
    ++handled;
    return {Answer{req.state, req.data}};
  }
  void FieldReset() override { ++resets; }
  // Tests read these counters to tell a command that reached the family from one the reader
  // refused itself.
  int handled = 0, resets = 0;
};

TEST(SimReader, ReaderControlTable) {
  struct Case {
    uint8_t state;
    Bytes data;
    uint8_t status;
  } cases[] = {
      {0x00, {}, status::kOk},
      {0x00, {1}, status::kBadParameter},
      {0x01, {}, status::kOk},
      {0x02, {}, status::kOk},
      {0x03, {}, status::kBadParameter},
      {0x03, {0xFF}, status::kBadParameter},
      {0x04, {0x1E}, status::kOk},
      {0x04, {1, 2}, status::kBadParameter},
      {0x07, {1, 2, 3}, status::kOk},
      {0x07, {1, 2}, status::kBadParameter},
      {0x08, {4, 5, 6}, status::kOk},
      {0x06, {0}, status::kBadParameter},
      {0x0B, {}, status::kUnknownCommand},
      {0x0E, {}, status::kUnknownCommand},
      {0x0C, {}, status::kOk},
  };
  // One reader takes all rows in order, so the state checked after the loop is what the accepted
  // rows left behind, with later refused rows having changed nothing: scan time 0x1E survives the
  // refused {1, 2}.
  Reader reader;
  for (const Case& c : cases) {
    auto answers = reader.Handle(Request{0x00, 0x00, c.state, c.data, {}});
    ASSERT_EQ(answers.size(), 1u) << int(c.state);
    EXPECT_EQ(answers[0].status, c.status) << "state " << int(c.state) << " data " << Hex(c.data);
  }
  const ReaderState& s = reader.state();
  EXPECT_EQ(s.scan_time, 0x1E);
  EXPECT_EQ(s.led, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(s.beep, (std::array<uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(s.address, 0x00) << "refused addresses change nothing";

  // No mode equals the one before it, and the table above ends in standby, so a switch that did
  // nothing would fail its row.
  const std::pair<uint8_t, Mode> modes[] = {{0x05, Mode::Iso14443A},    {0x06, Mode::Iso15693},
                                            {0x09, Mode::Iso14443B},    {0x0A, Mode::IcodeUid},
                                            {0x0D, Mode::Iso18000_3M3}, {0x0C, Mode::Standby}};
  for (const auto& [state, mode] : modes) {
    reader.Handle(Request{0x00, 0x00, state, {}, {}});
    EXPECT_EQ(reader.state().mode, mode) << int(state);
  }
}

TEST(SimReader, CardCommandsGoToTheFamilyOfTheMode) {
  Reader reader;
  auto owned = std::make_unique<EchoFamily>();
  // The raw pointer is taken before the move. The reader owns the family from then on, so the
  // pointer is good only as long as the reader lives.
  EchoFamily* family = owned.get();
  reader.AddFamily(std::move(owned));
  ASSERT_EQ(reader.family_as<EchoFamily>(Mode::Iso15693), family);
  // The second field is 0x01, which makes this a card command; reader control uses 0x00. The echo
  // family turns state 0x42 into the status and AB into the payload.
  const Request card{0x00, 0x01, 0x42, {0xAB}, {}};

  EXPECT_EQ(reader.Handle(card)[0].status, status::kNotInMode) << "standby runs no family";
  reader.Handle(Request{0x00, 0x00, 0x05, {}, {}});  // ISO14443A: no family here
  EXPECT_EQ(reader.Handle(card)[0].status, status::kNotInMode);

  reader.Handle(Request{0x00, 0x00, 0x06, {}, {}});
  auto answers = reader.Handle(card);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 0x42);
  EXPECT_EQ(Hex(answers[0].payload), "AB");

  // Only the change is checked, so resets caused by the earlier mode switches do not matter.
  const int resets = family->resets;
  reader.Handle(Request{0x00, 0x00, 0x01, {}, {}});  // RF off: the cards lose power
  EXPECT_EQ(family->resets, resets + 1);
  EXPECT_EQ(reader.Handle(card)[0].status, status::kRfOff);
  // Only the command sent in ISO15693 mode with the RF on got through; the two before it and the
  // one after RF off were refused by the reader.
  EXPECT_EQ(family->handled, 1);
  // Turning the RF back on is enough: the mode outlasts RF off, so no new mode switch is sent.
  reader.Handle(Request{0x00, 0x00, 0x02, {}, {}});
  EXPECT_EQ(reader.Handle(card)[0].status, 0x42);
}

TEST(SimServer, InfoAnswerAndAddressFiltering) {
  auto server = Server::OnPty(ReaderAt(0x05));
  PtyClient client(server->device_path());

  client.Send(kInfoRequest);
  const Bytes info = client.Read(13);
  EXPECT_EQ(Hex(info), Hex(InfoAnswer(0x05))) << "Len 12, the reader's own address";
  ASSERT_EQ(info.size(), 13u);
  // Length, address and status take indexes 0 to 2 and the payload 3 to 10, with the CRC after it.
  EXPECT_EQ(info[10], 0x0A) << "scan time last";

  client.Send(Frame({0x05, 0x05, 0x00, 0x00}));
  EXPECT_EQ(Hex(client.Read(13)), Hex(InfoAnswer(0x05)));
  client.Send(Frame({0x05, 0x06, 0x00, 0x00}));
  // Read without a size returns only when the line has been quiet for 150 ms, so an empty result
  // means no answer came.
  EXPECT_EQ(Hex(client.Read()), "") << "another reader's address: silent";

  // A change of address is answered from the old address; the new one holds from then on.
  client.Send(Frame({0x06, 0x05, 0x00, 0x03, 0x07}));
  EXPECT_EQ(Hex(client.Read(6)), Hex(EncodeAnswer(0x05, Answer{0, {}})));
  client.Send(Frame({0x05, 0x05, 0x00, 0x02}));
  EXPECT_EQ(Hex(client.Read()), "");
  client.Send(Frame({0x05, 0x07, 0x00, 0x02}));
  EXPECT_EQ(Hex(client.Read(6)), Hex(EncodeAnswer(0x07, Answer{0, {}})));
  // The record holds what arrived, including the two frames for other addresses that got no
  // answer.
  EXPECT_EQ(server->requests().size(), 6u);
}

TEST(SimServer, BadCrcAndPartialFramesAreRecordedOrDroppedNotAnswered) {
  auto server = Server::OnPty(ReaderAt(0x00));
  PtyClient client(server->device_path());

  Bytes bad = kInfoRequest;
  // Only the CRC is damaged; the length byte still fits, so the server sees a complete frame.
  bad[5] ^= 0x80;
  client.Send(bad);
  EXPECT_EQ(Hex(client.Read()), "") << "a frame failing its CRC gets no answer";
  // Silence alone would not prove that the frame arrived, so the record is checked too. Taking it
  // also empties it for the count below.
  ASSERT_TRUE(server->WaitForRequests(1, 1000));
  EXPECT_EQ(Hex(server->TakeRequests()[0]), Hex(bad));

  // Half a frame, then silence: dropped, so the next frame is found from its first byte.
  client.Send(Bytes(kInfoRequest.begin(), kInfoRequest.begin() + 3));
  // The pause must outlast the server's wait for the rest of a frame. Otherwise the three bytes
  // left over and the next three would pass as one frame, 05 FF 00 05 FF 00, and fail its CRC.
  EXPECT_EQ(Hex(client.Read(256, 250)), "");
  client.Send(kInfoRequest);
  EXPECT_EQ(Hex(client.Read(13)), Hex(InfoAnswer(0x00)));
  auto requests = server->TakeRequests();
  // The dropped half frame is not recorded.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Hex(requests[0]), Hex(kInfoRequest));

  // Two frames in one write are both answered, in order.
  Bytes two = kInfoRequest;
  const Bytes rf_on = Frame({0x05, 0x00, 0x00, 0x02});
  two.insert(two.end(), rf_on.begin(), rf_on.end());
  client.Send(two);
  // 19 bytes are the 13 of the information answer and the 5 of the plain status answer, plus one
  // more that would show a surplus.
  EXPECT_EQ(Hex(client.Read(19)), Hex(InfoAnswer(0x00)) + " " + Hex(EncodeAnswer(0x00, Answer{0, {}})));
}

TEST(SimServer, ClientCanCloseAndReopenTheDevice) {
  auto server = Server::OnPty(ReaderAt(0x00));
  for (int round = 0; round < 3; ++round) {
    // The client is destroyed at the end of each round, which closes the device, so the server has
    // to outlive its client and serve the next one on the same path.
    PtyClient client(server->device_path());
    client.Send(kInfoRequest);
    EXPECT_EQ(client.Read(13).size(), 13u) << "round " << round;
  }
}

TEST(SimServer, EachFaultSpoilsTheNextAnswerOnly) {
  // The whole 13-byte answer, from which the expected bytes of the cases are derived. Split sends
  // it as 3, 4 and the remaining 6 bytes with two gaps of 80 ms, 160 ms in all, hence its bound of
  // 150.
  const Bytes good = InfoAnswer(0x00);
  Bytes flipped = good;
  flipped.back() ^= 0x01;
  Bytes stray = good;
  stray.push_back(kStrayByte);
  struct Case {
    const char* name;
    Fault fault;
    Bytes expect;
    int min_ms = 0;  // a generous lower bound on the time to the last byte
    bool hang_up = false;
  } cases[] = {
      {"NoAnswer", {Fault::Kind::NoAnswer}, {}},
      {"BadCrc", {Fault::Kind::BadCrc}, flipped},
      {"StrayByte", {Fault::Kind::StrayByte}, stray},
      {"Truncate", {.kind = Fault::Kind::Truncate, .keep = 5}, Bytes(good.begin(), good.begin() + 5)},
      {"Split", {.kind = Fault::Kind::Split, .chunks = {3, 4}, .gap_ms = 80}, good, 150},
      {"Delay", {.kind = Fault::Kind::Delay, .delay_ms = 150}, good, 140},
      {"HangUp", {Fault::Kind::HangUp}, Bytes(good.begin(), good.begin() + 6), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server and line, since a hang-up leaves nothing for a later case to
    // use.
    auto server = Server::OnPty(ReaderAt(0x00));
    PtyClient client(server->device_path());
    server->InjectFault(c.fault);
    const auto start = Clock::now();
    // The quiet time of the read that follows, 250 ms, is longer than the 80 ms gaps and the 150
    // ms delay, so neither cuts it short. It asks for one byte more than expected so that a
    // surplus byte is seen.
    client.Send(kInfoRequest);
    // A hang-up may wait up to half a second for the client to take the bytes before it.
    const Bytes got = client.Read(c.expect.empty() ? 256 : c.expect.size() + 1, c.hang_up ? 1000 : 250);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(Hex(got), Hex(c.expect));
    EXPECT_GE(ms, c.min_ms);
    if (c.hang_up) {
      EXPECT_TRUE(client.hung_up());
      // The line is gone, so there is no second request to try.
      continue;
    }
    client.Send(kInfoRequest);
    EXPECT_EQ(Hex(client.Read(13)), Hex(good)) << "the fault is spent";
  }
}

TEST(SimServer, FaultsQueueInOrderAndTheModelStillActs) {
  auto server = Server::OnPty(ReaderAt(0x00));
  PtyClient client(server->device_path());
  // Each answer uses up one fault, first in first out: the scan time write loses its answer and
  // the information answer gets the stray byte.
  server->InjectFault({Fault::Kind::NoAnswer});
  server->InjectFault({Fault::Kind::StrayByte});
  client.Send(Frame({0x06, 0x00, 0x00, 0x04, 0x1E}));  // scan time 30, answer lost
  EXPECT_EQ(Hex(client.Read()), "");
  client.Send(kInfoRequest);
  // 14 bytes are due, the 13 of the answer and the stray one; asking for 15 lets a further byte
  // show.
  const Bytes got = client.Read(15);
  ASSERT_EQ(got.size(), 14u) << Hex(got);
  EXPECT_EQ(got[10], 0x1E) << "the unanswered request was still carried out";
}

TEST(SimServer, ScriptedAnswersReplaceTheModel) {
  auto server = Server::OnPty(ReaderAt(0x03));
  PtyClient client(server->device_path());

  // Bytes a cooked line would alter pass both ways unchanged.
  const Bytes touchy = {0x11, 0x13, 0x0A, 0x0D, 0xFF, 0x00};
  const Bytes two_frames_a = EncodeAnswer(0x03, Answer{0x22, touchy});
  const Bytes two_frames_b = EncodeAnswer(0x03, Answer{0x00, {}});
  // Both answers belong to one script entry, so a single request brings out the two frames back to
  // back.
  server->ScriptAnswer({Answer{0x22, touchy}, Answer{0x00, {}}});
  const Bytes request = EncodeRequest(0x03, 0x00, 0x03, {0x09});  // would change the address
  client.Send(request);
  EXPECT_EQ(Hex(client.Read(18)), Hex(two_frames_a) + " " + Hex(two_frames_b));
  {
    // The server works on the same reader state while it runs, so the state is read under the
    // reader's mutex.
    std::lock_guard lock(server->reader().mutex());
    EXPECT_EQ(server->reader().state().address, 0x03) << "the model never saw the scripted request";
  }

  Bytes data_request = EncodeRequest(0x03, 0x01, 0x00, touchy);
  // Raw chunks go out as they stand, without length or CRC, 50 ms apart. The check below asks for
  // 40 ms to leave some slack.
  server->ScriptRaw({{0x01, 0x02}, {0x03}}, 50);
  const auto start = Clock::now();
  client.Send(data_request);
  // The read ends with the third byte, so the time measured holds the gap but no quiet wait.
  EXPECT_EQ(Hex(client.Read(3)), "01 02 03");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
  auto requests = server->TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Scripted requests are recorded as well; this one shows that the awkward bytes also survive the
  // way from client to server.
  EXPECT_EQ(Hex(requests[1]), Hex(data_request));
}

TEST(SimServer, PacedRoundTripTakesTheWireTime) {
  auto server = Server::OnPty(ReaderAt(0x00), ServerOptions{19200});
  PtyClient client(server->device_path());
  // 6 + 13 bytes at 19200 baud 8N1: about 9.9 ms.
  const auto start = Clock::now();
  client.Send(kInfoRequest);
  // The read returns with the 13th byte, so no quiet wait hides a line that is too fast. The 8 ms
  // bound sits a little under the computed time.
  EXPECT_EQ(client.Read(13).size(), 13u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(8));
}

TEST(SimDeck, BuildsTheReaderAndItsCards) {
  // Static, because the registered callback uses it without a capture and may be called after this
  // test has returned.
  static std::vector<nlohmann::json> added;
  // The last argument lists the cards this kind adds to the default deck, which is checked further
  // down.
  RegisterCardKind(
      "test_tag", [](Reader&, const nlohmann::json& card) { added.push_back(card); },
      nlohmann::json::array({{{"kind", "test_tag"}, {"uid", "01"}}}));

  auto reader = BuildReader(nlohmann::json::parse(R"({
    "reader": {"address": 9, "scan_time": 30, "rf_on": false, "mode": "iso15693",
               "led": [1, 2, 3], "key_store": ["A0A1A2A3A4A5"], "e2": "11 22"},
    "cards": [{"kind": "test_tag", "uid": "E0 04"}]})"));
  const ReaderState& s = reader->state();
  EXPECT_EQ(s.address, 9);
  EXPECT_EQ(s.scan_time, 30);
  EXPECT_FALSE(s.rf_on);
  EXPECT_EQ(s.mode, Mode::Iso15693);
  EXPECT_EQ(s.led, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(s.key_store[0], (std::array<uint8_t, 6>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
  // The deck gives one key only; the slots after it keep their default of six FF bytes.
  EXPECT_EQ(s.key_store[1], (std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(s.e2[1], 0x22);
  // The callback ran once, for the single card listed, and got that card's own JSON.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["uid"], "E0 04");

  const nlohmann::json deck = DefaultDeck();
  EXPECT_EQ(deck["reader"]["address"], 0);
  EXPECT_TRUE(std::any_of(deck["cards"].begin(), deck["cards"].end(),
                          [](const nlohmann::json& c) { return c["kind"] == "test_tag"; }));

  // Each deck has one mistake, paired with a word the message must contain, so that the user is
  // led to the wrong entry. A misspelt key is refused rather than ignored, address 255 is the
  // broadcast address, and "1" is only half a byte.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"cards": [{"kind": "no_such_card"}]})", "no_such_card"},
      {R"({"cards": [{"uid": "01"}]})", "kind"},
      {R"({"reader": {"adress": 1}})", "adress"},
      {R"({"reader": {"address": 255}})", "address"},
      {R"({"reader": {"mode": "iso9999"}})", "mode"},
      {R"({"reader": {"e2": "1"}})", "e2"},
      {R"({"reader": {"scan_time": "fast"}})", "scan_time"},
  };
  for (const auto& [text, word] : bad) {
    try {
      BuildReader(nlohmann::json::parse(text));
      // This marks the test as failed but does not leave the loop, so the remaining decks are
      // still tried.
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      // Only std::runtime_error is caught. The JSON library's own exceptions are not of that type,
      // so a wrong type such as "fast" must be reported by BuildReader in its own words.
      EXPECT_NE(std::string(e.what()).find(word), std::string::npos) << e.what();
    }
  }
}

}  // namespace
