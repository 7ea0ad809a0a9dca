// The multi-frame receive: the completion test over back-to-back frames, and the receive on both
// transports with its time limits and its bound at the answer buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/multi_frame.h"
#include "link/state.h"
#include "support/sim_fixture.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::link::FrameSequenceComplete;
using vorlex::sim::Bytes;
using vorlex::test::Cat;
using vorlex::test::Hex;

// One answer frame with the given status and payload, CRC included.
Bytes Answer(uint8_t status, Bytes payload = {}) {
  return vorlex::sim::EncodeAnswer(0x00, {status, std::move(payload)});
}

// ---- the completion test ----

struct SequenceCase {
  const char* name;
  Bytes bytes;
  bool complete;
};

TEST(FrameSequence, CompletesOnlyAtAFinalFrameEndingAtTheLastByte) {
  const Bytes a = Answer(0x00, {1, 2, 3}), more = Answer(0x22, {9}), more2 = Answer(0x23),
              last = Answer(0x01);
  const SequenceCase cases[] = {
      {"nothing", {}, false},
      {"one final frame", a, true},
      {"one final frame less its last byte", Bytes(a.begin(), a.end() - 1), false},
      {"0x22 alone: more due", more, false},
      {"0x23 alone: more due", more2, false},
      {"0x22 0x22 0x01", Cat({more, more, last}), true},
      {"0x23 0x22 0x00", Cat({more2, more, a}), true},
      {"0x22 0x22 and a partial third", Cat({more, more, Bytes(last.begin(), last.end() - 2)}), false},
      {"0x01 then 0x00: the last decides", Cat({last, a}), true},
      {"final frame then 0x22: not done", Cat({a, more}), false},
      {"final frame then a stray byte", Cat({a, {0x55}}), false},
      {"final frame then a length byte past the end", Cat({a, {0x09, 0x00}}), false},
      {"length byte 0: one byte, no status", {0x00}, true},
      {"length byte 1: two bytes, no status", {0x01, 0x22}, true},
      {"0x22 then a status-less byte", Cat({more, {0x00}}), true},
      {"length byte 2 whose status is 0x22", {0x02, 0x00, 0x22}, false},
      {"length byte 255 with 200 bytes", Bytes(200, 0xFF), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameSequenceComplete(c.bytes.data(), static_cast<int>(c.bytes.size())), c.complete)
        << c.name << ": " << Hex(c.bytes);
  }
}

TEST(FrameSequence, ReadsNothingPastTheBytesGiven) {
  // Each input sits in an allocation of exactly its size, so that a read past it is caught by the
  // address sanitizer build; the answer must not depend on what lies behind.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20000; ++round) {
    const size_t n = rng() % 40;
    auto bytes = std::make_unique<unsigned char[]>(n == 0 ? 1 : n);
    for (size_t i = 0; i < n; ++i) {
      // Mostly small length bytes so that many inputs hold several frames.
      bytes[i] = static_cast<unsigned char>(rng() % 4 == 0 ? rng() % 256 : rng() % 8);
    }
    const bool exact = FrameSequenceComplete(bytes.get(), static_cast<int>(n));
    // The same bytes followed by garbage: the bytes given decide, whatever lies behind them.
    for (unsigned char filler : {0x00, 0x22, 0xFF}) {
      std::vector<unsigned char> padded(bytes.get(), bytes.get() + n);
      padded.resize(n + 300, filler);
      ASSERT_EQ(FrameSequenceComplete(padded.data(), static_cast<int>(n)), exact)
          << "round " << round << ", filler " << int(filler);
    }
  }
}

// ---- the receive, on a serial port and on a TCP connection ----

// An emulated reader on either transport, opened through the library.
class Peer {
 public:
  explicit Peer(bool tcp) {
    if (tcp)
      tcp_ = std::make_unique<vorlex::test::TcpReader>();
    else
      serial_ = std::make_unique<vorlex::test::SerialReader>(3);
  }
  int Open() { return tcp_ ? tcp_->Open() : serial_->Open(); }
  vorlex::sim::Server& server() { return tcp_ ? tcp_->server() : serial_->server(); }
  int port() const { return tcp_ ? tcp_->port() : serial_->port(); }
  // A serial peer that the fixture serves over TCP (Windows) shows nothing of a serial line.
  bool serial_over_tcp() const { return serial_ && serial_->over_tcp(); }

 private:
  std::unique_ptr<vorlex::test::TcpReader> tcp_;
  std::unique_ptr<vorlex::test::SerialReader> serial_;
};

class MultiFrame : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    peer_ = std::make_unique<Peer>(GetParam());
    if (peer_->serial_over_tcp()) GTEST_SKIP() << "a serial line's behaviour: checked on COM ports";
    ASSERT_EQ(peer_->Open(), RESULT_OK);
  }
  bool tcp() const { return GetParam(); }

  // Sends one request the emulator answers with `chunks` (`gap_ms` apart), then collects the
  // sequence. Returns the result; buf/count/seconds hold what came and how long it took.
  int Receive(std::vector<Bytes> chunks, int gap_ms) {
    peer_->server().ScriptRaw(std::move(chunks), gap_ms);
    unsigned char request[] = {0x05, 0x00, 0x01, 0x30, 0x00, 0x00};
    GetCRC(request, 4);
    EXPECT_EQ(SendDataToPort(request, sizeof request, peer_->port()), RESULT_OK);
    buf.assign(8002, 0xEE);
    count = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const int r = GetInventoryDataFromPort1(buf.data(), &count, peer_->port());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
  }
  Bytes Got() const { return Bytes(buf.begin(), buf.begin() + (count > 0 ? count : 0)); }

  std::unique_ptr<Peer> peer_;
  std::vector<unsigned char> buf;
  int count = -1;
  double seconds = 0;
};

TEST_P(MultiFrame, CompleteSequencesAreDeliveredWhole) {
  const Bytes one = Answer(0x00, {0xE0, 0x04, 0x01, 0x02});
  const Bytes m1 = Answer(0x22, {0x11, 0x12, 0x13}), m2 = Answer(0x22, {0x21}), end = Answer(0x01);
  const Bytes b1 = Answer(0x01, {0xAA}), b0 = Answer(0x00, {0xBB, 0xCC});
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    int gap_ms;
    Bytes expected;
  } cases[] = {
      {"one frame", {one}, 0, one},
      {"0x22 0x22 0x01 in one chunk", {Cat({m1, m2, end})}, 0, Cat({m1, m2, end})},
      {"0x01 then 0x00 in one chunk", {Cat({b1, b0})}, 0, Cat({b1, b0})},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Receive(c.chunks, c.gap_ms), RESULT_OK) << c.name;
    EXPECT_EQ(Hex(Got()), Hex(c.expected)) << c.name;
  }
}

TEST_P(MultiFrame, WaitsForTheFramesStillDue) {
  const Bytes m1 = Answer(0x22, {0x11, 0x12, 0x13}), m2 = Answer(0x22, {0x21}), end = Answer(0x01);
  ASSERT_EQ(Receive({m1, m2, end}, 200), RESULT_OK);
  EXPECT_EQ(Hex(Got()), Hex(Cat({m1, m2, end})));
  EXPECT_GE(seconds, 0.35) << "returned before the third frame could have come";
  // A chunk that ends inside a frame keeps the sequence open too.
  const Bytes whole = Cat({m1, end});
  ASSERT_EQ(Receive({Bytes(whole.begin(), whole.begin() + 4), Bytes(whole.begin() + 4, whole.end())}, 200),
            RESULT_OK);
  EXPECT_EQ(Hex(Got()), Hex(whole));
}

TEST_P(MultiFrame, MoreFramesThatNeverComeFailAtTheOverallLimit) {
  const Bytes more = Answer(0x23, {0x01});
  EXPECT_EQ(Receive({more}, 0), RESULT_COMM_ERROR);
  // What came stays: counted by the caller's count on a serial port, by RxLen on TCP.
  EXPECT_EQ(count, tcp() ? 0 : static_cast<int>(more.size()));
  if (tcp()) {
    EXPECT_EQ((*vorlex::link::FindContext(peer_->port())).RxLen, static_cast<int>(more.size()));
    EXPECT_GT(seconds, 0.95);
    EXPECT_LT(seconds, 1.4) << "no readiness wait runs past the overall limit";
  } else {
    EXPECT_GT(seconds, 9.9);
    EXPECT_LT(seconds, 10.6) << "no read runs past the overall limit";
  }
}

TEST_P(MultiFrame, SilenceFails) {
  EXPECT_EQ(Receive({}, 0), RESULT_COMM_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_GT(seconds, 0.95);
  EXPECT_LT(seconds, tcp() ? 1.4 : 2.6);
}

TEST_P(MultiFrame, ASequenceLongerThanTheAnswerBufferFailsAtItsEnd) {
  // Forty 256-byte frames, each saying more follow: 10240 bytes for an 8000-byte buffer.
  std::vector<Bytes> chunks(40, Answer(0x22, Bytes(251, 0x5A)));
  buf.clear();
  const int r = Receive(chunks, 0);
  EXPECT_EQ(r, RESULT_COMM_ERROR);
  // Nothing beyond the 8000 bytes of the buffer was written.
  EXPECT_EQ(buf[8000], 0xEE);
  EXPECT_EQ(buf[8001], 0xEE);
  if (tcp()) {
    EXPECT_EQ(count, 0);
    EXPECT_EQ((*vorlex::link::FindContext(peer_->port())).RxLen, 8000);
  } else {
    EXPECT_EQ(count, 8000);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, MultiFrame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tcp" : "Serial";
                         });

TEST(MultiFrameIndex, AnIndexInNeitherRangeNamesNoPort) {
  unsigned char buf[8002];
  int count = -1;
  for (int port : {0, 256, 1023, 65536, -1}) {
    EXPECT_EQ(GetInventoryDataFromPort1(buf, &count, port), RESULT_NO_PORT) << port;
    EXPECT_EQ(count, 0);
  }
  // A serial index with no device open.
  EXPECT_EQ(GetInventoryDataFromPort1(buf, &count, 200), RESULT_NO_PORT);
}

}  // namespace
