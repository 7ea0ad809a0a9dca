// TCP readers: open and probe, the index range, failed connects and probes, close, the network
// receive's completion, the busy flag, peers that go away, and the keepalive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "link/state.h"
#include "support/sim_fixture.h"
#include "support/system.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::sim::Bytes;
using vorlex::sim::Fault;
using vorlex::test::Frame;
using vorlex::test::Hex;
using vorlex::test::OpenDescriptors;
using vorlex::test::TcpReader;
using vorlex::test::WaitUntil;

constexpr const char* kLoopback = "127.0.0.1";

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Info(unsigned char adr, int port) {
  unsigned char w1[2], b, w2[2], scan;
  return GetReaderInformation(&adr, w1, &b, w2, &scan, port);
}

using Listener = vorlex::test::RawListener;

TEST(NetOpen, ProbesAndLearnsTheReadersAddress) {
  TcpReader r(0, vorlex::sim::BuildReader({{"reader", {{"address", 0x07}, {"scan_time", 12}}}}));
  ASSERT_EQ(r.Open(), RESULT_OK);
  EXPECT_EQ(r.adr, 0x07);
  EXPECT_EQ(r.handle, r.port());
  EXPECT_EQ(r.Buffers().ScanTime, 12);
  // The probe went to the broadcast address; later commands use the address learnt.
  auto requests = r.TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Hex(requests[0]), "05 FF 00 00 85 AB");
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);
  EXPECT_EQ(Hex(r.TakeRequests().at(0)), Hex(Frame({0x05, 0x07, 0x00, 0x00})));

  // Opened twice: refused, nothing written, the connection unharmed.
  unsigned char adr = 0x55;
  int handle = 12345;
  EXPECT_EQ(OpenNetPort(r.port(), kLoopback, &adr, &handle), RESULT_PORT_IN_USE);
  EXPECT_EQ(adr, 0x55);
  EXPECT_EQ(handle, 12345);
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);

  EXPECT_EQ(CloseNetPort(r.port()), RESULT_OK);
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_COMM_ERROR);  // closed: nothing to send on
  EXPECT_EQ(r.Open(), RESULT_OK);                       // and it can be opened again
}

TEST(NetOpen, ArgumentsOutsideTheirRange) {
  unsigned char adr = 0x55;
  int handle = 12345;
  for (int port : {1023, 65536, 0, -1, 80}) {
    EXPECT_EQ(OpenNetPort(port, kLoopback, &adr, &handle), RESULT_NO_PORT) << port;
    EXPECT_EQ(CloseNetPort(port), RESULT_NO_PORT) << port;
    EXPECT_EQ(OpenNet(port, kLoopback), RESULT_NO_PORT) << port;
  }
  EXPECT_EQ(adr, 0x55);
  EXPECT_EQ(handle, 12345);
  EXPECT_EQ(OpenNetPort(40000, nullptr, &adr, &handle), RESULT_BAD_PARAM);
  EXPECT_EQ(OpenNet(40000, nullptr), RESULT_BAD_PARAM);
  // Not open: nothing to do.
  EXPECT_EQ(CloseNetPort(40000), RESULT_OK);
  EXPECT_EQ(CloseNetPort(1024), RESULT_OK);
}

TEST(NetOpen, FailedConnectsLeaveNothingOpen) {
  // A listener whose accept queue is full drops new connection requests: nothing answers.
  Listener silent(0);
  silent.FillQueue();
  silent.FillQueue();
  // A port held bound but not listening refuses at once. (A port closed a moment ago could be
  // taken by a suite running beside this one, whose reader would then answer.)
  Listener refusing(-1);
  const int refused_port = refusing.port();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const size_t fds = OpenDescriptors();

  unsigned char adr = 0x55;
  int handle = 12345;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenNetPort(silent.port(), kLoopback, &adr, &handle), RESULT_COMM_ERROR);
  const double waited = Since(t0);
  EXPECT_GT(waited, 4.5) << "five 1 s connect waits";
  EXPECT_LT(waited, 7.0);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(adr, 0x55);
  EXPECT_EQ(OpenDescriptors(), fds);

  for (const char* address : {kLoopback, "not an address", "127.0.0.256", ""}) {
    handle = 12345;
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenNetPort(refused_port, address, &adr, &handle), RESULT_COMM_ERROR) << address;
    EXPECT_LT(Since(t0), 1.0) << address;
    EXPECT_EQ(handle, -1) << address;
    EXPECT_EQ(OpenDescriptors(), fds) << address;
  }
}

TEST(NetOpen, AnUnansweredProbeClosesTheConnection) {
  TcpReader r;
  const size_t fds = OpenDescriptors();
  r.server().InjectFault({Fault::Kind::NoAnswer});
  r.server().InjectFault({Fault::Kind::NoAnswer});
  EXPECT_EQ(r.Open(), RESULT_COMM_ERROR);
  EXPECT_EQ(r.handle, -1);
  EXPECT_EQ(r.TakeRequests().size(), 2u);
  // Our end is closed, and the emulator sees the end of the stream and closes its own.
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == fds; }, 2000));
  EXPECT_EQ(r.Open(), RESULT_OK);
}

TEST(NetOpen, ALoneOpenNetIsUsableAndTakenOverByOpenNetPort) {
  TcpReader r;
  ASSERT_EQ(OpenNet(r.port(), kLoopback), RESULT_OK);
  EXPECT_EQ(OpenNet(r.port(), kLoopback), RESULT_PORT_IN_USE);  // a second socket would leak the first
  EXPECT_EQ(Info(0x00, r.port()), RESULT_OK);                   // the steps work on it
  EXPECT_EQ(CloseNetPort(r.port()), RESULT_OK);                 // not open: left alone
  EXPECT_EQ(Info(0x00, r.port()), RESULT_OK);
  const size_t fds = OpenDescriptors();
  ASSERT_EQ(r.Open(), RESULT_OK);  // the same connection, probed
  EXPECT_EQ(OpenDescriptors(), fds);
}

TEST(NetReceive, TakesAnyLengthByteAsItStands) {
  // Three bytes with length byte 2 complete on TCP; on a serial line the frame could hold no status.
  TcpReader tcp;
  vorlex::test::SerialReader serial(4);
  VORLEX_SERIAL_LINE_ONLY(serial);
  ASSERT_EQ(tcp.Open(), RESULT_OK);
  ASSERT_EQ(serial.Open(), RESULT_OK);
  for (int port : {tcp.port(), serial.port()}) {
    (port == tcp.port() ? tcp.server() : serial.server()).ScriptRaw({{0x02, 0x00, 0x00}});
    unsigned char request[] = {0x05, 0x00, 0x00, 0x00, 0, 0};
    GetCRC(request, 4);
    ASSERT_EQ(SendDataToPort(request, sizeof request, port), RESULT_OK);
    unsigned char buf[8002];
    int count = -1;
    const int r = GetDataFromPort(buf, &count, port);
    if (port == tcp.port()) {
      EXPECT_EQ(r, RESULT_OK);
      EXPECT_EQ(count, 3);
      EXPECT_EQ(Hex(Bytes(buf, buf + 3)), "02 00 00");
    } else {
      EXPECT_EQ(r, RESULT_COMM_ERROR);
    }
  }
  // Through a command, a three-byte answer whose CRC checks still has no status byte of its own:
  // refused, nothing written.
  tcp.server().ScriptRaw({vorlex::test::Frame({0x02})});
  unsigned char adr = tcp.adr, w1[2] = {0xEE, 0xEE}, b = 0xEE, w2[2] = {0xEE, 0xEE}, scan = 0xEE;
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, tcp.port()), RESULT_BAD_RESPONSE);
  EXPECT_EQ(adr, tcp.adr);
  EXPECT_EQ(b, 0xEE);
  // An answer split into chunks with gaps is assembled.
  tcp.server().InjectFault({Fault::Kind::Split, {2, 3, 4}, 80});
  EXPECT_EQ(Info(tcp.adr, tcp.port()), RESULT_OK);
}

// Each limit holds as stated: no readiness wait may reach past it.
TEST(NetReceive, GivesUpAtItsLimitsNotAWaitLater) {
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  const struct {
    const char* name;
    Fault fault;
    double limit_s;
  } cases[] = {{"nothing comes: 500 ms", {Fault::Kind::NoAnswer}, 0.5},
               {"three bytes, then nothing: 1.5 s", {Fault::Kind::Truncate, {}, 0, 0, 3}, 1.5}};
  for (const auto& k : cases) {
    r.server().InjectFault(k.fault);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Info(r.adr, r.port()), RESULT_COMM_ERROR) << k.name;
    const double took = Since(t0);
    EXPECT_GE(took, k.limit_s - 0.02) << k.name;
    EXPECT_LT(took, k.limit_s + 0.4) << k.name;
  }
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);
}

TEST(NetSend, AFrameOverTheStagingBufferIsRefused) {
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  r.TakeRequests();
  std::vector<unsigned char> big(1025, 0x00);
  EXPECT_EQ(SendDataToPort(big.data(), 1025, r.port()), RESULT_BAD_PARAM);
  unsigned char request[] = {0x05, 0x00, 0x00, 0x00, 0, 0};
  GetCRC(request, 4);
  EXPECT_EQ(SendDataToPort(request, sizeof request, r.port()), RESULT_OK);
  ASSERT_TRUE(r.server().WaitForRequests(1, 2000));
  EXPECT_EQ(r.server().keepalive_bytes(), 0u) << "nothing of the refused frame went out";
  EXPECT_EQ(r.TakeRequests().size(), 1u);
}

TEST(NetSend, WaitsForAKeepaliveButNotForEver) {
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  r.TakeRequests();
  auto& ports = vorlex::link::Ports();
  // As a keepalive does while it writes: the command waits for the flag instead of failing at once.
  ASSERT_FALSE(ports.busy[r.port()].test_and_set());
  std::thread keepalive([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ports.busy[r.port()].clear();
  });
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);
  keepalive.join();

  // A flag that is never given back fails the command after the wait, with nothing sent.
  ASSERT_FALSE(ports.busy[r.port()].test_and_set());
  r.TakeRequests();
  ports.idle[r.port()].store(5);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_COMM_ERROR);
  EXPECT_LT(Since(t0), 4.0);
  EXPECT_TRUE(ports.busy[r.port()].test_and_set()) << "the holder keeps the flag";
  EXPECT_GE(ports.idle[r.port()].load(), 5) << "the failed send does not count as a send";
  EXPECT_TRUE(r.TakeRequests().empty());
  ports.busy[r.port()].clear();
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);
}

// A peer that answers the probe and then goes away, closing in order or resetting.
class VanishingPeer {
 public:
  explicit VanishingPeer(bool reset) : reset_(reset) {
    thread_ = std::thread([this] {
      client_ = listener_.Accept();
      unsigned char request[6];
      size_t got = 0;
      while (got < sizeof request) {
        const long n = vorlex::test::RawReceive(client_, request + got, sizeof request - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      const Bytes answer = vorlex::sim::EncodeAnswer(0x00, {0x00, {1, 2, 3, 4, 5, 6, 7, 8}});
      vorlex::test::RawSend(client_, answer.data(), answer.size());
    });
  }
  ~VanishingPeer() {
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) vorlex::test::RawClose(client_);
  }
  int port() const { return listener_.port(); }
  void GoAway() {
    thread_.join();
    vorlex::test::RawClose(client_, reset_);
    client_ = -1;
  }

 private:
  Listener listener_;
  bool reset_;
  vorlex::test::RawSocket client_ = -1;
  std::thread thread_;
};

TEST(NetPeer, APeerThatClosesOrResetsFailsTheNextCommandAtOnce) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "orderly close");
    VanishingPeer peer(reset);
    unsigned char adr = 0x55;
    int handle = -1;
    ASSERT_EQ(OpenNetPort(peer.port(), kLoopback, &adr, &handle), RESULT_OK);
    peer.GoAway();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(Info(adr, peer.port()), RESULT_COMM_ERROR);
      EXPECT_LT(Since(t0), 0.5) << "attempt " << attempt;
    }
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(CloseNetPort(peer.port()), RESULT_OK);
    EXPECT_LT(Since(t0), 0.5);
  }
  // The emulator hanging up in the middle of an answer.
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  r.server().InjectFault({Fault::Kind::HangUp});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_COMM_ERROR);
  EXPECT_LT(Since(t0), 1.0);
  EXPECT_EQ(Info(r.adr, r.port()), RESULT_COMM_ERROR);
}

TEST(Keepalive, AnIdleConnectionGetsOneAbout17sAndCommandsPreventIt) {
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  const auto opened = std::chrono::steady_clock::now();
  r.TakeRequests();
  ASSERT_TRUE(WaitUntil([&] { return r.server().keepalive_bytes() > 0; }, 25000));
  const double first = Since(opened);
  EXPECT_GT(first, 15.5);
  EXPECT_LT(first, 19.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(r.server().keepalive_bytes(), 2u) << "one keepalive: 00 00";
  EXPECT_TRUE(r.TakeRequests().empty()) << "a keepalive is not a request frame";

  // A command every 3 s for longer than the keepalive interval: no further keepalive.
  for (int i = 0; i < 7; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(Info(r.adr, r.port()), RESULT_OK);
  }
  EXPECT_EQ(r.server().keepalive_bytes(), 2u);
}

TEST(Keepalive, TheEndsOfTheRangeOpenAnd65535GetsNone) {
  // Fixed ports: another run of this suite may hold them for a moment.
  auto listen_on = [](uint16_t port) {
    for (int attempt = 0;; ++attempt) {
      try {
        return std::make_unique<TcpReader>(port);
      } catch (const std::runtime_error&) {
        if (attempt == 60) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
  };
  auto low = listen_on(1024), high = listen_on(65535);
  ASSERT_EQ(low->Open(), RESULT_OK);
  ASSERT_EQ(high->Open(), RESULT_OK);
  EXPECT_EQ(low->handle, 1024);
  EXPECT_EQ(high->handle, 65535);
  EXPECT_EQ(Info(high->adr, 65535), RESULT_OK);
  // 1024 is idle and gets its keepalive; 65535 is never visited.
  ASSERT_TRUE(WaitUntil([&] { return low->server().keepalive_bytes() >= 2; }, 25000));
  EXPECT_EQ(high->server().keepalive_bytes(), 0u);
  EXPECT_EQ(CloseNetPort(65535), RESULT_OK);
  EXPECT_EQ(CloseNetPort(1024), RESULT_OK);
}

}  // namespace

// A reader that answers after the command has given up: its late answer must never be taken for
// the next command's, on this connection or any later command.
TEST(NetSend, ALateAnswerIsDiscardedBeforeTheNextRequest) {
  TcpReader r;
  ASSERT_EQ(r.Open(), RESULT_OK);
  const auto info = [](uint8_t word) { return vorlex::sim::Answer{0x00, {word, word, 0, 0, 0, 0, 0, 10}}; };
  r.server().InjectFault({Fault::Kind::Delay, {}, 0, 1700});
  r.server().ScriptAnswer({info(0x11)});
  r.server().ScriptAnswer({info(0x22)});
  r.server().ScriptAnswer({info(0x33)});
  unsigned char adr = r.adr, w1[2], b, w2[2], scan;
  EXPECT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, r.port()), RESULT_COMM_ERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));  // the late answer is in by now
  for (uint8_t expected : {0x22, 0x33}) {
    ASSERT_EQ(GetReaderInformation(&adr, w1, &b, w2, &scan, r.port()), RESULT_OK);
    EXPECT_EQ(w1[0], expected) << "each answer belongs to its own request";
  }
}
