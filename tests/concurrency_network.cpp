// Eighteen readers at once -- sixteen over TCP, two on serial lines -- each driven by its own
// thread: every answer belongs to its request, and closing leaves no descriptor or thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "support/sim_fixture.h"
#include "support/start_line.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using vorlex::test::OpenDescriptors;
using vorlex::test::RunningThreads;
using vorlex::test::WaitUntil;

constexpr int kTcpReaders = 16, kSerialReaders = 2, kRounds = 120;

std::shared_ptr<vorlex::sim::Reader> ReaderAt(int address) {
  return vorlex::sim::BuildReader({{"reader", {{"address", address}}}});
}

// Each round writes a scan time that only this round uses and reads it back with the reader's
// information: an answer meant for another request, or from another reader, shows as a wrong
// scan time or a wrong address.
void Drive(int port, unsigned char expected_adr, int (*open)(int, unsigned char*, int*), int& failures) {
  unsigned char adr = 0xFF;
  int handle = -1;
  if (open(port, &adr, &handle) != RESULT_OK || adr != expected_adr || handle != port) {
    ++failures;
    return;
  }
  for (int round = 0; round < kRounds; ++round) {
    unsigned char scan = static_cast<unsigned char>(1 + (round * 7 + port) % 250);
    if (WriteInventoryScanTime(&adr, &scan, port) != RESULT_OK) ++failures;
    unsigned char a = adr, w1[2], b, w2[2], got = 0;
    if (GetReaderInformation(&a, w1, &b, w2, &got, port) != RESULT_OK || a != expected_adr || got != scan)
      ++failures;
    if (SetLED(&adr, round & 0xFF, port & 0xFF, expected_adr, port) != RESULT_OK) ++failures;
  }
}

// OpenComPort in the calling convention of the test's own functions.
int OpenSerial(int port, unsigned char* adr, int* handle) { return OpenComPort(port, adr, handle); }

int OpenTcp(int port, unsigned char* adr, int* handle) { return OpenNetPort(port, "127.0.0.1", adr, handle); }

TEST(ConcurrentReaders, EveryAnswerMatchesItsRequestAndNothingIsLeftBehind) {
  // A sanitizer may start a helper thread of its own with the first thread: let it come first.
  std::thread([] {}).join();
  const size_t fds_before = OpenDescriptors(), threads_before = RunningThreads();
  {
    std::vector<std::unique_ptr<vorlex::test::TcpReader>> tcp;
    std::vector<std::unique_ptr<vorlex::test::SerialReader>> serial;
    for (int i = 0; i < kTcpReaders; ++i)
      tcp.push_back(std::make_unique<vorlex::test::TcpReader>(0, ReaderAt(0x10 + i)));
    for (int i = 0; i < kSerialReaders; ++i)
      serial.push_back(std::make_unique<vorlex::test::SerialReader>(7 + i, ReaderAt(0x40 + i)));

    std::vector<int> failures(kTcpReaders + kSerialReaders, 0);
    vorlex::test::StartLine start(kTcpReaders + kSerialReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kTcpReaders; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        Drive(tcp[i]->port(), static_cast<unsigned char>(0x10 + i), OpenTcp, failures[i]);
      });
    }
    for (int i = 0; i < kSerialReaders; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        Drive(serial[i]->port(), static_cast<unsigned char>(0x40 + i),
              serial[i]->over_tcp() ? OpenTcp : OpenSerial, failures[kTcpReaders + i]);
      });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], 0) << "reader " << i;

    // Every request reached its own reader: the probe, then three commands per round.
    for (auto& r : tcp) EXPECT_EQ(r->TakeRequests().size(), 1u + 3u * kRounds);
    for (auto& r : serial) EXPECT_EQ(r->TakeRequests().size(), 1u + 3u * kRounds);

    // Closed from several threads at once too.
    std::vector<std::thread> closers;
    for (auto& r : tcp)
      closers.emplace_back([port = r->port()] { EXPECT_EQ(CloseNetPort(port), RESULT_OK); });
    for (auto& r : serial)
      closers.emplace_back([port = r->port(), tcp = r->over_tcp()] {
        EXPECT_EQ(tcp ? CloseNetPort(port) : CloseSpecComPort(port), RESULT_OK);
      });
    for (auto& t : closers) t.join();
  }
  // The keepalive threads end within about two passes once no connection is open.
  EXPECT_TRUE(WaitUntil([&] { return RunningThreads() == threads_before; }, 5000))
      << RunningThreads() << " threads, " << threads_before << " before";
  EXPECT_EQ(OpenDescriptors(), fds_before);
}

// Opens and closes of one index racing from several threads: at most one open holds the index at
// a time, each success is a connection of its own, and nothing is left open.
TEST(ConcurrentReaders, OpensAndClosesOfOneIndexRaceSafely) {
  std::thread([] {}).join();
  const size_t fds_before = OpenDescriptors();
  {
    vorlex::test::TcpReader r(0, ReaderAt(0x21));
    constexpr int kThreads = 4, kTries = 150;
    std::atomic<int> holders{0}, most{0}, opened{0};
    vorlex::test::StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int n = 0; n < kTries; ++n) {
          unsigned char adr = 0xFF;
          int handle = -1;
          if (OpenTcp(r.port(), &adr, &handle) != RESULT_OK) continue;
          const int now = ++holders;
          for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
          }
          ++opened;
          --holders;
          EXPECT_EQ(CloseNetPort(r.port()), RESULT_OK);
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(most.load(), 1) << "two opens of one index succeeded at once";
    EXPECT_GT(opened.load(), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == fds_before; }, 5000))
      << OpenDescriptors() << " descriptors, " << fds_before << " before";
}

}  // namespace
