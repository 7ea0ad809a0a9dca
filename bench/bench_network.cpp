// The network side of the library:
//  - the TCP round trip of GetReaderInformation against the emulator on loopback, as a ratio to a
//    bare socket ping-pong of the same bytes (6 out, 13 back) measured in the same run;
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
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/deck.h"
#include "core/server.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestBytes = 6, kAnswerBytes = 13;

double InfoRoundTrip(int port) {
  unsigned char adr = 0x00, w1[2], b, w2[2], scan;
  const auto t0 = Clock::now();
  if (GetReaderInformation(&adr, w1, &b, w2, &scan, port) != RESULT_OK) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The reference: a loopback peer that answers 13 bytes to every 6, and a client that sends, polls
// and receives, both with TCP_NODELAY as the library and the emulator use.
class BareSocket {
 public:
  BareSocket() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    peer_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    const int one = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    thread_ = std::thread([this] {
      unsigned char buf[64];
      const unsigned char answer[kAnswerBytes] = {12};
      size_t got = 0;
      for (;;) {
        pollfd p{peer_, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = ::recv(peer_, buf, sizeof buf, 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
        while (got >= kRequestBytes) {
          got -= kRequestBytes;
          if (::send(peer_, answer, sizeof answer, MSG_NOSIGNAL) < 0) return;
        }
      }
    });
  }
  ~BareSocket() {
    ::shutdown(client_, SHUT_RDWR);
    thread_.join();
    ::close(client_);
    ::close(peer_);
  }
  double RoundTrip() {
    const unsigned char request[kRequestBytes] = {5, 0xFF, 0, 0, 0x85, 0xAB};
    unsigned char buf[64];
    const auto t0 = Clock::now();
    if (::send(client_, request, sizeof request, MSG_NOSIGNAL) != kRequestBytes) return -1;
    int got = 0;
    while (got < kAnswerBytes) {
      pollfd p{client_, POLLIN, 0};
      ::poll(&p, 1, 1000);
      const ssize_t n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got += static_cast<int>(n);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

 private:
  int client_ = -1, peer_ = -1;
  std::thread thread_;
};

void BM_TcpReaderInfoVsBareSocket(benchmark::State& state) {
  vorlex::test::TcpReader reader;
  if (reader.Open() != RESULT_OK) {
    state.SkipWithError("open failed");
    return;
  }
  BareSocket bare;
  double library = 0, reference = 0;
  for (auto _ : state) {
    library += InfoRoundTrip(reader.port());
    reference += bare.RoundTrip();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["library_us"] = library / n * 1e6;
  state.counters["bare_socket_us"] = reference / n * 1e6;
  state.counters["ratio_to_bare"] = library / reference;
}
BENCHMARK(BM_TcpReaderInfoVsBareSocket)->Iterations(5000)->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A child process serving `count` emulated readers, each on its own port; the ports come back
// through a pipe, and the child ends when the pipe from us closes.
class EmulatorProcess {
 public:
  explicit EmulatorProcess(int count) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      {
        std::vector<std::unique_ptr<vorlex::sim::Server>> servers;
        for (int i = 0; i < count; ++i) {
          servers.push_back(vorlex::sim::Server::OnTcp(vorlex::sim::DefaultReader(), 0));
          const uint16_t port = servers.back()->tcp_port();
          if (::write(up[1], &port, sizeof port) != sizeof port) ::_exit(1);
        }
        char c;
        while (::read(down[0], &c, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    stop_ = down[1];
    for (int i = 0; i < count; ++i) {
      uint16_t port = 0;
      if (::read(up[0], &port, sizeof port) != sizeof port) break;
      ports_.push_back(port);
    }
    ::close(up[0]);
  }
  ~EmulatorProcess() {
    if (stop_ >= 0) ::close(stop_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  const std::vector<uint16_t>& ports() const { return ports_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::vector<uint16_t> ports_;
};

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
