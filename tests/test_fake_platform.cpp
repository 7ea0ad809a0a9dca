// The in-memory platform under the fuzzer and the hostile-reader suite: if it bent the contract
// of the real backends, every check above it would test the wrong thing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "fake_platform.h"
#include "platform/platform.h"

namespace {

namespace os = vorlex::platform;
using vorlex::fake::Bytes;
using vorlex::fake::Piece;

// Answers every write with the pieces it was given, and remembers the line as it was.
class Echo final : public vorlex::fake::Peer {
 public:
  explicit Echo(std::vector<Piece> answer) : answer_(std::move(answer)) {}
  size_t Written(const uint8_t*, size_t n, const Line& line, vorlex::fake::Outbox& out) override {
    last_line = line;
    out = answer_;
    return n;
  }
  Line last_line;

 private:
  std::vector<Piece> answer_;
};

class FakePlatform : public ::testing::Test {
 protected:
  Echo* Install(std::vector<Piece> answer) {
    auto peer = std::make_unique<Echo>(std::move(answer));
    Echo* raw = peer.get();
    auto shared = std::make_shared<std::unique_ptr<Echo>>(std::move(peer));
    vorlex::fake::Install([shared](const vorlex::fake::Endpoint&) -> std::unique_ptr<vorlex::fake::Peer> {
      return std::move(*shared);
    });
    return raw;
  }
  os::Handle OpenSerial() {
    os::Handle h = os::kNoDevice;
    int error = 0;
    EXPECT_EQ(os::SerialOpen(1, &h, &error), os::OpenResult::kOk);
    return h;
  }
  void TearDown() override { vorlex::fake::Reset(); }
  const unsigned char request_[5] = {4, 0, 0, 0, 0};
};

Piece Arriving(uint32_t after, Bytes b) { return {Piece::Kind::kBytes, after, std::move(b)}; }

TEST_F(FakePlatform, SilenceCostsVirtualTimeOnly) {
  Install({});
  const os::Handle h = OpenSerial();
  ASSERT_EQ(os::SerialWrite(h, request_, sizeof request_, 100), 5);
  unsigned char buf[16];
  const uint64_t before = vorlex::fake::VirtualMs();
  const auto real = std::chrono::steady_clock::now();
  EXPECT_EQ(os::SerialRead(h, buf, sizeof buf, 2000, 15, [](size_t) { return false; }), 0);
  EXPECT_EQ(vorlex::fake::VirtualMs() - before, 2000u);
  EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(1));
}

TEST_F(FakePlatform, SerialReadsFollowArrivalsTheIntervalAndCompletion) {
  // 2 bytes now, 2 more 5 ms later, 2 more 50 ms after those.
  Install({Arriving(0, {1, 2}), Arriving(5, {3, 4}), Arriving(50, {5, 6})});
  const os::Handle h = OpenSerial();
  os::SerialWrite(h, request_, sizeof request_, 100);
  unsigned char buf[16];
  struct {
    bool (*complete)(size_t);
    long expect;
  } const reads[] = {
      {[](size_t got) { return got >= 2; }, 2},  // returns at completion, not at the interval
      {[](size_t) { return false; }, 2},         // the 50 ms gap is past the 15 ms interval
      {[](size_t) { return false; }, 2},         // the last piece, then the interval
      {[](size_t) { return false; }, 0},         // nothing more: the whole limit passes
  };
  for (const auto& r : reads) EXPECT_EQ(os::SerialRead(h, buf, sizeof buf, 1000, 15, r.complete), r.expect);
}

TEST_F(FakePlatform, PurgeDropsWhatArrivedAndKeepsWhatIsOnItsWay) {
  Echo* peer = Install({Arriving(0, {1}), Arriving(100, {2})});
  const os::Handle h = OpenSerial();
  os::SerialWrite(h, request_, sizeof request_, 100);
  os::SerialPurge(h);
  unsigned char buf[4];
  ASSERT_EQ(os::SerialRead(h, buf, sizeof buf, 1000, 15, [](size_t) { return true; }), 1);
  EXPECT_EQ(buf[0], 2);
  // A second request goes out while its predecessor's answer is neither on its way nor unread.
  os::SerialWrite(h, request_, sizeof request_, 100);
  EXPECT_FALSE(peer->last_line.in_flight);
  EXPECT_EQ(peer->last_line.unread, 0u);
  os::SerialWrite(h, request_, sizeof request_, 100);
  EXPECT_TRUE(peer->last_line.in_flight);
  EXPECT_EQ(peer->last_line.unread, 1u);
}

TEST_F(FakePlatform, SocketsReportNothingYetThenBytesThenTheEnd) {
  for (const Piece::Kind end : {Piece::Kind::kClose, Piece::Kind::kReset}) {
    Install({Arriving(10, {7, 8}), Piece{end, 0, {}}});
    const os::Handle s = os::SocketCreate();
    int error = 0;
    ASSERT_TRUE(os::SocketStartConnect(s, "127.0.0.1", 4001, &error));
    ASSERT_TRUE(os::SocketWaitConnected(s, 1000, &error));
    ASSERT_EQ(os::SocketSend(s, request_, sizeof request_), 5);
    unsigned char buf[4];
    EXPECT_EQ(os::SocketReceive(s, buf, sizeof buf), os::kNothingYet);
    EXPECT_EQ(os::SocketWaitReadable(s, 5), os::Wait::kTimeout);
    EXPECT_EQ(os::SocketWaitReadable(s, 1000), os::Wait::kReady);
    EXPECT_EQ(os::SocketReceive(s, buf, sizeof buf), 2);
    EXPECT_EQ(os::SocketWaitReadable(s, 1000), os::Wait::kReady);
    EXPECT_EQ(os::SocketReceive(s, buf, sizeof buf), end == Piece::Kind::kClose ? 0 : -1);
    EXPECT_EQ(os::SocketSend(s, request_, sizeof request_), -1);
    os::SocketClose(s);
  }
}

TEST_F(FakePlatform, NoPeerMeansNoDeviceAndARefusedConnect) {
  vorlex::fake::Install([](const vorlex::fake::Endpoint&) { return std::unique_ptr<vorlex::fake::Peer>(); });
  os::Handle h = os::kNoDevice;
  int error = 0;
  EXPECT_EQ(os::SerialOpen(3, &h, &error), os::OpenResult::kNoDevice);
  const os::Handle s = os::SocketCreate();
  EXPECT_FALSE(os::SocketStartConnect(s, "127.0.0.1", 4001, &error));
  EXPECT_NE(error, 0);
  os::SocketClose(s);
}

}  // namespace
