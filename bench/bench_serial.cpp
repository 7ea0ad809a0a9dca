// The serial round trip of GetReaderInformation against the emulator:
//  - paced at 19200 baud, as a ratio to the wire time of request plus answer (6 + 13 bytes);
//  - unpaced over a pseudo-terminal, as a ratio to a bare write/poll/read ping-pong of the same
//    bytes over a pseudo-terminal, measured in the same run;
// and the resident memory that loading the shared library adds.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/sim_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestBytes = 6, kAnswerBytes = 13;
constexpr double kWireSeconds19200 = (kRequestBytes + kAnswerBytes) * 10.0 / 19200.0;

double InfoRoundTrip(int port) {
  unsigned char adr = 0x00, w1[2], b, w2[2], scan;
  const auto t0 = Clock::now();
  if (GetReaderInformation(&adr, w1, &b, w2, &scan, port) != RESULT_OK) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PacedReaderInfo(benchmark::State& state) {
  vorlex::test::SerialReader reader(1, vorlex::sim::DefaultReader(), {.baud = 19200});
  if (reader.Open() != RESULT_OK) {
    state.SkipWithError("open failed");
    return;
  }
  double total = 0;
  for (auto _ : state) total += InfoRoundTrip(1);
  state.counters["ratio_to_wire"] = total / static_cast<double>(state.iterations()) / kWireSeconds19200;
}
BENCHMARK(BM_PacedReaderInfo)->Iterations(200)->Unit(benchmark::kMillisecond);

// The reference: a peer that answers 13 bytes to every 6, and a client that writes, polls and reads.
class BarePty {
 public:
  BarePty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    peer_ = std::thread([this] {
      unsigned char buf[64];
      const unsigned char answer[kAnswerBytes] = {12};
      size_t got = 0;
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        got += static_cast<size_t>(n);
        while (got >= kRequestBytes) {
          got -= kRequestBytes;
          if (::write(master_, answer, sizeof answer) < 0) return;
        }
      }
    });
  }
  ~BarePty() {
    stop_ = true;
    peer_.join();
    ::close(slave_);
    ::close(master_);
  }
  double RoundTrip() {
    const unsigned char request[kRequestBytes] = {5, 0xFF, 0, 0, 0x85, 0xAB};
    unsigned char buf[64];
    const auto t0 = Clock::now();
    if (::write(slave_, request, sizeof request) != kRequestBytes) return -1;
    int got = 0;
    while (got < kAnswerBytes) {
      pollfd p{slave_, POLLIN, 0};
      ::poll(&p, 1, 1000);
      const ssize_t n = ::read(slave_, buf, sizeof buf);
      if (n > 0) got += static_cast<int>(n);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread peer_;
};

void BM_UnpacedReaderInfoVsBarePty(benchmark::State& state) {
  vorlex::test::SerialReader reader(2);
  if (reader.Open() != RESULT_OK) {
    state.SkipWithError("open failed");
    return;
  }
  BarePty bare;
  double library = 0, reference = 0;
  for (auto _ : state) {
    library += InfoRoundTrip(2);
    reference += bare.RoundTrip();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["library_us"] = library / n * 1e6;
  state.counters["bare_pty_us"] = reference / n * 1e6;
  state.counters["ratio_to_bare"] = library / reference;
}
BENCHMARK(BM_UnpacedReaderInfoVsBarePty)->Iterations(3000)->Unit(benchmark::kMicrosecond);

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LoadSharedLibrary(benchmark::State& state) {
  long added = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    void* lib = dlopen(VORLEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      state.SkipWithError(dlerror());
      return;
    }
    // Touch the library as a first call would.
    auto close_all = reinterpret_cast<int(VORLEX_CALL*)()>(dlsym(lib, "CloseComPort"));
    if (close_all) close_all();
    added = ResidentKb() - before;
    dlclose(lib);
  }
  state.counters["rss_added_kb"] = static_cast<double>(added);
}
BENCHMARK(BM_LoadSharedLibrary)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
