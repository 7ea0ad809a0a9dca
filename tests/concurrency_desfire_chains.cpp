// DESFire commands of many frames against a card that keeps them going: answer chains that bring
// less than they must end at once, waiting-time requests end at their budget, and a close from
// another thread ends the command after the frame under way instead of waiting for all of it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "activated_card.h"
#include "desfire/desfire_card.h"
#include "iso14443a/family.h"
#include "support/sim_fixture.h"
#include "support/tcp_fixture.h"
#include "support/type_a_activation.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Bytes;
using Clock = std::chrono::steady_clock;

// What a call may take once the chain shows what it is: a few frames' limits (1.5 s each), far
// below the minutes a chain of DataSize + 33 frames took.
constexpr auto kFewFrames = std::chrono::seconds(3);
constexpr int kScripted = 100;

// A card block as the card sends it: control byte, CID 0, status, data.
Bytes Block(uint8_t status, Bytes data = {}) {
  Bytes b{0x0A, 0x00, status};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
const Bytes kWaitingTimeRequest = {0xFA, 0x00, 0x01};

unsigned char g_key[16] = {};

// One export of many frames, run on an activated card with a 4096-byte buffer where it takes one.
struct Call {
  const char* name;
  std::function<int(unsigned char* adr, int port)> run;
};

const Call kReadDataEx{"ReadDataEx", [](unsigned char* adr, int port) {
                         static unsigned char data[4096];
                         unsigned int len = 0;
                         unsigned char err = 0;
                         return Desfire_ReadDataEx(adr, 0, 1, 0, 0, 0, data, sizeof data, &len, &err, port);
                       }};
const Call kReadRecordsEx{"ReadRecordsEx", [](unsigned char* adr, int port) {
                            static unsigned char data[4096];
                            unsigned int len = 0;
                            unsigned char err = 0;
                            return Desfire_ReadRecordsEx(adr, 0, 1, 0, 0, 0, data, sizeof data, &len, &err,
                                                         port);
                          }};
const Call kGetIsoFileIds{"GetISOFileIDs", [](unsigned char* adr, int port) {
                            static unsigned char ids[4096];
                            unsigned int len = 0;
                            unsigned char err = 0;
                            return Desfire_GetISOFileIDs(adr, 0, ids, sizeof ids, &len, &err, port);
                          }};
const Call kGetDfNames{"GetDFNames", [](unsigned char* adr, int port) {
                         static unsigned char names[4096];
                         unsigned int len = 0;
                         unsigned char err = 0;
                         return Desfire_GetDFNames(adr, 0, names, sizeof names, &len, &err, port);
                       }};
const Call kAuthenticate{"Authenticate", [](unsigned char* adr, int port) {
                           unsigned char err = 0;
                           return Desfire_Authenticate(adr, 0, 0, g_key, &err, port);
                         }};
const Call kAuthenticateAes{"AuthenticateAES", [](unsigned char* adr, int port) {
                              unsigned char err = 0;
                              return Desfire_AuthenticateAES(adr, 0, 0, g_key, &err, port);
                            }};
const Call kFormatPicc{"FormatPICC", [](unsigned char* adr, int port) {
                         unsigned char err = 0;
                         return Desfire_FormatPICC(adr, 0, &err, port);
                       }};

std::shared_ptr<vorlex::sim::Reader> DesfireField() {
  auto reader = std::make_shared<vorlex::sim::Reader>();
  vorlex::sim::Iso14443A(*reader).AddCard(std::make_shared<vorlex::sim::desfire::DesfireCard>(
      Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, vorlex::sim::desfire::Key{}));
  return reader;
}

// The card taken through the activation and Desfire_Rats (64-byte frames both ways), on a serial
// line or over TCP; the requests of the activation taken away.
template <class R>
bool Activate(R& r) {
  unsigned char err = 0, ats[256];
  if (r.Open() != RESULT_OK || ChangeTo14443A(&r.adr, r.port()) != RESULT_OK) return false;
  if (vorlex::test::ActivateTypeA(&r.adr, r.port(), 0x52, &err) < 0) return false;
  if (Desfire_Rats(&r.adr, 0, ats, &err, r.port()) != RESULT_OK) return false;
  r.TakeRequests();
  return true;
}

// The next `count` requests answered with what `frame(i)` gives, each `delay_ms` late.
void Script(vorlex::sim::Server& server, int count, int delay_ms, const std::function<Bytes(int)>& frame) {
  for (int i = 0; i < count; ++i) {
    server.ScriptAnswer({vorlex::sim::Answer{0x00, frame(i)}});
    if (delay_ms > 0) server.InjectFault({vorlex::sim::Fault::Kind::Delay, {}, 0, delay_ms});
  }
}

// ---- chains that bring less than they must ----

struct Hostile {
  Call call;
  const char* chain;
  std::function<Bytes(int)> frame;
  int delay_ms;
  int result;            // what the call must end with
  size_t most_requests;  // the frames the header allows the call (and the chain shows its fault)
  std::chrono::milliseconds within;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.call.name << " / " << h.chain; }

class HostileChains : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileChains, EndAsSoonAsTheyShowAndWithinTheHeadersBound) {
  const Hostile& h = GetParam();
  vorlex::test::SerialReader r(1, DesfireField());
  ASSERT_TRUE(Activate(r));
  Script(r.server(), kScripted, h.delay_ms, h.frame);
  const auto start = Clock::now();
  const int result = h.call.run(&r.adr, r.port());
  const auto took = Clock::now() - start;
  size_t requests = 0;
  for (const Bytes& frame : r.TakeRequests()) requests += vorlex::test::BlockOf(frame).transparent ? 1 : 0;
  RecordProperty("ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  RecordProperty("requests", static_cast<int>(requests));
  EXPECT_EQ(result, h.result);
  EXPECT_LE(requests, h.most_requests);
  EXPECT_LT(took, h.within) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

const auto kOneByte = [](int) { return Block(0xAF, {0x55}); };
const auto kFullFrame = [](int) { return Block(0xAF, Bytes(59, 0x55)); };
const auto kDfName = [](int i) { return Block(0xAF, {static_cast<uint8_t>(i), 0x00, 0x01, 0x00, 0xE1}); };
const auto kWaitingTime = [](int) { return kWaitingTimeRequest; };
// The waiting-time budget (15 s) and the frame under way at its end.
constexpr std::chrono::milliseconds kWaitingTimeBound{15000 + 3000};

INSTANTIATE_TEST_SUITE_P(
    Desfire, HostileChains,
    ::testing::Values(
        Hostile{kReadDataEx, "one-byte frames", kOneByte, 200, RESULT_BAD_RESPONSE, 1, kFewFrames},
        Hostile{kReadRecordsEx, "one-byte frames", kOneByte, 200, RESULT_BAD_RESPONSE, 1, kFewFrames},
        Hostile{kGetIsoFileIds, "one-byte frames", kOneByte, 200, RESULT_BAD_RESPONSE, 1, kFewFrames},
        // Full frames as long as the buffer and its protection take: 1 + (4096 + 32) / 59.
        Hostile{kReadDataEx, "full frames without end", kFullFrame, 0, RESULT_BAD_RESPONSE, 70, kFewFrames},
        Hostile{kGetDfNames, "records short of AID and file ID",
                [](int) {
                  return Block(0xAF, {0x01, 0x02});
                },
                200, RESULT_BAD_RESPONSE, 1, kFewFrames},
        Hostile{kGetDfNames, "more records than a card has applications", kDfName, 0, RESULT_BAD_RESPONSE, 28,
                kFewFrames},
        Hostile{kAuthenticate, "waiting-time requests", kWaitingTime, 300, RESULT_COMM_ERROR, 1 + 200,
                kWaitingTimeBound},
        Hostile{kAuthenticateAes, "waiting-time requests", kWaitingTime, 300, RESULT_COMM_ERROR, 1 + 200,
                kWaitingTimeBound},
        Hostile{kFormatPicc, "waiting-time requests", kWaitingTime, 300, RESULT_COMM_ERROR, 1 + 200,
                kWaitingTimeBound}),
    [](const ::testing::TestParamInfo<Hostile>& info) {
      return std::to_string(info.index) + "_" + info.param.call.name;
    });

// ---- a close from another thread ----

enum class Close { kNetPort, kSpecComPort, kComPort };

struct Closing {
  Call call;
  std::function<Bytes(int)> frame;  // frames a card could send, each as late as the line allows
  Close close;
};

void PrintTo(const Closing& c, std::ostream* os) {
  *os << c.call.name << " / close " << static_cast<int>(c.close);
}

class CloseFromAnotherThread : public ::testing::TestWithParam<Closing> {};

// The close of the connection a command runs on, from another thread, while the card keeps
// sending frames 400 ms apart (within the 500 ms a frame's first byte may take).
template <class R>
void CloseWhileChained(R& r, const Closing& c) {
  ASSERT_TRUE(Activate(r));
  Script(r.server(), kScripted, 400, c.frame);
  int result = -1;
  std::thread command([&] { result = c.call.run(&r.adr, r.port()); });
  ASSERT_TRUE(r.server().WaitForRequests(2, 5000)) << "the chain never got going";
  const auto start = Clock::now();
  const int closed = c.close == Close::kNetPort       ? CloseNetPort(r.port())
                     : c.close == Close::kSpecComPort ? CloseSpecComPort(r.port())
                                                      : CloseComPort();
  const auto took = Clock::now() - start;
  command.join();
  const auto ended = Clock::now() - start;
  ::testing::Test::RecordProperty(
      "close_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(closed, RESULT_OK);
  EXPECT_EQ(result, RESULT_COMM_ERROR) << "the command says the connection went";
  // One frame's limit is 1.5 s; the old wait was the whole chain's (here 100 x 400 ms).
  EXPECT_LT(took, std::chrono::milliseconds(3000))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_LT(ended, std::chrono::milliseconds(3000));
}

TEST_P(CloseFromAnotherThread, WaitsForTheFrameUnderWayOnly) {
  const Closing& c = GetParam();
  if (c.close == Close::kNetPort) {
    vorlex::test::TcpReader r(0, DesfireField());
    CloseWhileChained(r, c);
  } else {
    vorlex::test::SerialReader r(1, DesfireField());
    if (r.over_tcp()) GTEST_SKIP() << "no serial line here";
    CloseWhileChained(r, c);
  }
}

INSTANTIATE_TEST_SUITE_P(Desfire, CloseFromAnotherThread,
                         ::testing::Values(Closing{kReadDataEx, kFullFrame, Close::kNetPort},
                                           Closing{kReadDataEx, kFullFrame, Close::kSpecComPort},
                                           Closing{kReadDataEx, kFullFrame, Close::kComPort},
                                           Closing{kReadRecordsEx, kFullFrame, Close::kNetPort},
                                           Closing{kGetIsoFileIds, kFullFrame, Close::kNetPort},
                                           Closing{kGetDfNames, kDfName, Close::kNetPort},
                                           Closing{kAuthenticate, kWaitingTime, Close::kNetPort},
                                           Closing{kAuthenticateAes, kWaitingTime, Close::kNetPort},
                                           Closing{kFormatPicc, kWaitingTime, Close::kNetPort}),
                         [](const ::testing::TestParamInfo<Closing>& info) {
                           return std::to_string(info.index) + "_" + info.param.call.name;
                         });

}  // namespace
