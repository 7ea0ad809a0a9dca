// The network side of the library:
//  - the TCP round trip of GetReaderInformation against the emulator on loopback, as a ratio to a
//    bare socket ping-pong of the same bytes (6 out, 13 back) measured in the same run, and to a
//    bare client on the same emulator (so that the emulator's own share shows apart);
//  - the CPU time of an otherwise idle process holding 100 open TCP connections for 20 s, its
//    keepalive threads included, as a share of one core. The emulators run in a child process so
//    that only the library's own work is counted.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "core/server.h"
#include "emulator_process.h"
#include "loopback_client.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorlex::bench::BareClient;
using vorlex::bench::EmulatorProcess;

constexpr int kRequestBytes = vorlex::bench::kInfoRequestBytes,
              kAnswerBytes = vorlex::bench::kInfoAnswerBytes;

double InfoRoundTrip(int port) {
  unsigned char adr = 0x00, w1[2], b, w2[2], scan;
  const auto t0 = Clock::now();
  if (GetReaderInformation(&adr, w1, &b, w2, &scan, port) != RESULT_OK) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The reference peer: answers 13 bytes to every 6, with TCP_NODELAY as the emulator has.
class BarePeer {
 public:
  BarePeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int one = 1;
      ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      unsigned char buf[64];
      const unsigned char answer[kAnswerBytes] = {12};
      size_t got = 0;
      for (;;) {
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        while (got >= kRequestBytes) {
          got -= kRequestBytes;
          if (::send(peer, answer, sizeof answer, MSG_NOSIGNAL) < 0) break;
        }
      }
      ::close(peer);
    });
  }
  ~BarePeer() {
    thread_.join();  // ends when its client closes
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The library against the emulator, and two references in the same run: a bare client against a
// bare peer (the goal's ratio), and a bare client against the emulator (what the library itself
// adds). They alternate, so that all see the same load; medians keep a descheduled round trip on
// a busy machine from deciding a ratio.
void BM_TcpReaderInfoVsBareSocket(benchmark::State& state) {
  vorlex::test::TcpReader reader;
  if (reader.Open() != RESULT_OK) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<double> library, bare, emulator;
  {
    BarePeer peer;
    BareClient bare_client(peer.port());
    BareClient emulator_client(static_cast<uint16_t>(reader.port()));
    for (auto _ : state) {
      library.push_back(InfoRoundTrip(reader.port()));
      bare.push_back(bare_client.RoundTrip());
      emulator.push_back(emulator_client.RoundTrip());
    }
  }
  const double lib = Median(library), ref = Median(bare), emu = Median(emulator);
  state.counters["library_us"] = lib * 1e6;
  state.counters["bare_socket_us"] = ref * 1e6;
  state.counters["bare_client_on_emulator_us"] = emu * 1e6;
  state.counters["ratio_to_bare"] = lib / ref;
  state.counters["ratio_to_bare_client_on_emulator"] = lib / emu;
}
BENCHMARK(BM_TcpReaderInfoVsBareSocket)->Iterations(5000)->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Idle100ConnectionsCpu(benchmark::State& state) {
  constexpr int kConnections = 100;
  constexpr int kIdleSeconds = 20;
  EmulatorProcess emulators(kConnections);
  if (emulators.ports().size() != kConnections) {
    state.SkipWithError("emulators did not start");
    return;
  }
  for (uint16_t port : emulators.ports()) {
    unsigned char adr = 0xFF;
    int handle = -1;
    if (OpenNetPort(port, "127.0.0.1", &adr, &handle) != RESULT_OK) {
      state.SkipWithError("open failed");
      return;
    }
  }
  const size_t threads = vorlex::test::RunningThreads();
  double percent = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    percent = (CpuSeconds() - cpu0) / wall * 100.0;
  }
  for (uint16_t port : emulators.ports()) CloseNetPort(port);
  state.counters["cpu_percent_of_one_core"] = percent;
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_Idle100ConnectionsCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
