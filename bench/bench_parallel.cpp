// Several readers at once, one thread each running GetReaderInformation in a loop:
//  - the resident memory of a process holding 1000 open TCP connections, and what one connection
//    adds next to the size of its context (first, so that no earlier benchmark's memory counts);
//  - the total rate for N = 1, 2, 4, 8, 16 readers as a ratio to N x the single-reader rate of the
//    same run, on serial lines paced at 19200 baud and over TCP on loopback; for TCP also the same
//    ratios of bare clients on the same emulators, which show what the machine itself allows;
//  - the healthy readers' rate while one more reader holds back its answers, as a ratio to their
//    rate without it, on both transports.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/deck.h"
#include "core/server.h"
#include "emulator_process.h"
#include "link/state.h"
#include "loopback_client.h"
#include "support/sim_fixture.h"
#include "support/start_line.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorlex::bench::EmulatorProcess;
using vorlex::sim::Fault;

constexpr int kMostReaders = 16;
constexpr int kCounts[] = {1, 2, 4, 8, 16};
constexpr int kHealthy = 4;  // readers that keep answering while one is frozen

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Load {
  size_t done = 0;      // round trips that succeeded
  double seconds = 0;   // from the start to the return of the last one
  double worst_ms = 0;  // the slowest single round trip
};

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Enough descriptors for the connections here and, in the child, a listener, a wake-up pipe and a
// client per emulator.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return false;
  if (l.rlim_cur >= wanted) return true;
  l.rlim_cur = std::min(wanted, l.rlim_max);
  return ::setrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur >= wanted;
}

void BM_Rss1000TcpConnections(benchmark::State& state) {
  constexpr int kConnections = 1000;
  if (!RaiseDescriptorLimit(5 * kConnections + 100)) {
    state.SkipWithError("cannot raise RLIMIT_NOFILE");
    return;
  }
  EmulatorProcess emulators(kConnections, 20000);
  if (emulators.ports().size() != kConnections) {
    state.SkipWithError("emulators did not start");
    return;
  }
  const auto open = [](uint16_t port) {
    unsigned char adr = 0xFF;
    int handle = -1;
    return OpenNetPort(port, "127.0.0.1", &adr, &handle) == RESULT_OK;
  };
  for (auto _ : state) {
    // The first connection starts the keepalive thread, whose stack is the library's once, not
    // per connection.
    if (!open(emulators.ports()[0])) {
      state.SkipWithError("open failed");
      break;
    }
    const long before = ResidentBytes();
    for (int i = 1; i < kConnections; ++i) {
      if (!open(emulators.ports()[static_cast<size_t>(i)])) {
        state.SkipWithError("open failed");
        break;
      }
    }
    const long after = ResidentBytes();
    const double per_connection = static_cast<double>(after - before) / (kConnections - 1);
    state.counters["rss_kb_1_open"] = static_cast<double>(before) / 1024;
    state.counters["rss_kb_1000_open"] = static_cast<double>(after) / 1024;
    state.counters["bytes_per_connection"] = per_connection;
    state.counters["context_bytes"] = sizeof(vorlex::link::Context);
    state.counters["beyond_context_bytes"] =
        per_connection - static_cast<double>(sizeof(vorlex::link::Context));
    for (uint16_t port : emulators.ports()) CloseNetPort(port);
  }
}
BENCHMARK(BM_Rss1000TcpConnections)->Iterations(1)->Unit(benchmark::kSecond);

// `n` threads, thread k running `trip(k)` (one round trip, true when it succeeded) until
// `seconds` have passed.
template <class Trip>
std::vector<Load> RunFor(size_t n, double seconds, const Trip& trip) {
  std::vector<Load> loads(n);
  vorlex::test::StartLine start(static_cast<std::ptrdiff_t>(n));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      start.arrive_and_wait();
      Load& l = loads[k];
      const auto t0 = Clock::now();
      const auto until =
          t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      for (auto t = t0; t < until;) {
        const bool ok = trip(k);
        const auto end = Clock::now();
        if (ok) ++l.done;
        l.worst_ms = std::max(l.worst_ms, Seconds(end - t) * 1e3);
        t = end;
      }
      l.seconds = Seconds(Clock::now() - t0);
    });
  }
  for (auto& t : threads) t.join();
  return loads;
}

// One thread per port, each running GetReaderInformation on its port.
std::vector<Load> RunFor(const std::vector<int>& ports, double seconds) {
  return RunFor(ports.size(), seconds, [&](size_t k) {
    unsigned char adr = 0x00, w1[2], b, w2[2], scan;
    return GetReaderInformation(&adr, w1, &b, w2, &scan, ports[k]) == RESULT_OK;
  });
}

// Round trips per second of all the threads together.
double TotalRate(const std::vector<Load>& loads) {
  double rate = 0;
  for (const Load& l : loads) rate += l.seconds > 0 ? static_cast<double>(l.done) / l.seconds : 0;
  return rate;
}

double Worst(const std::vector<Load>& loads) {
  double worst = 0;
  for (const Load& l : loads) worst = std::max(worst, l.worst_ms);
  return worst;
}

// `count` emulated readers on serial lines (COM first_com, first_com + 1, ...) or on loopback
// ports, opened; none when one fails to open.
template <class Fixture>
std::vector<std::unique_ptr<Fixture>> OpenReaders(int count, int first_com, vorlex::sim::ServerOptions opts) {
  std::vector<std::unique_ptr<Fixture>> readers;
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<Fixture, vorlex::test::SerialReader>)
      readers.push_back(std::make_unique<Fixture>(first_com + i, vorlex::sim::DefaultReader(), opts));
    else
      readers.push_back(std::make_unique<Fixture>(0, vorlex::sim::DefaultReader(), opts));
  }
  for (auto& r : readers)
    if (r->Open() != RESULT_OK) return {};
  return readers;
}

template <class Fixture>
std::vector<int> PortsOf(const std::vector<std::unique_ptr<Fixture>>& readers, size_t first, size_t n) {
  std::vector<int> ports;
  for (size_t k = first; k < first + n; ++k) ports.push_back(readers[k]->port());
  return ports;
}

// For each N the total rate of `run(n, seconds)` over N x its rate for one, measured just before
// and just after (so that a machine whose load drifts compares like with like), as counters
// "<name>_N"; "<name>_per_s_1" is the single rate, "<name>_worst_call_ms_N" the slowest round trip.
template <class Run>
void ScalingCounters(benchmark::State& state, const std::string& name, double window_seconds,
                     const Run& run) {
  double singles = 0;
  int single_windows = 0;
  const auto single = [&] {
    const double rate = TotalRate(run(1, window_seconds / 2));
    singles += rate;
    ++single_windows;
    return rate;
  };
  for (int n : kCounts) {
    if (n == 1) continue;
    const double before = single();
    const std::vector<Load> loads = run(static_cast<size_t>(n), window_seconds);
    const double reference = (before + single()) / 2;
    state.counters[name + "_" + std::to_string(n)] = reference > 0 ? TotalRate(loads) / (n * reference) : 0;
    state.counters[name + "_worst_call_ms_" + std::to_string(n)] = Worst(loads);
  }
  state.counters[name + "_per_s_1"] = singles / single_windows;
}

// N readers, one thread each, through the library ("ratio") and, with `bare`, through bare
// clients on the same emulators ("bare_ratio").
template <class Fixture>
void Scaling(benchmark::State& state, vorlex::sim::ServerOptions opts, double window_seconds, bool bare) {
  auto readers = OpenReaders<Fixture>(kMostReaders, 1, opts);
  if (readers.empty()) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    ScalingCounters(state, "ratio", window_seconds,
                    [&](size_t n, double seconds) { return RunFor(PortsOf(readers, 0, n), seconds); });
    if (!bare) continue;
    std::vector<std::unique_ptr<vorlex::bench::BareClient>> clients;
    for (auto& r : readers)
      clients.push_back(std::make_unique<vorlex::bench::BareClient>(static_cast<uint16_t>(r->port())));
    ScalingCounters(state, "bare_ratio", window_seconds, [&](size_t n, double seconds) {
      return RunFor(n, seconds, [&](size_t k) { return clients[k]->RoundTrip() >= 0; });
    });
  }
  state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_SerialPaced19200Scaling(benchmark::State& state) {
  Scaling<vorlex::test::SerialReader>(state, {.baud = 19200}, 2.0, false);
}
BENCHMARK(BM_SerialPaced19200Scaling)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TcpScaling(benchmark::State& state) { Scaling<vorlex::test::TcpReader>(state, {}, 1.0, true); }
BENCHMARK(BM_TcpScaling)->Iterations(1)->Unit(benchmark::kSecond);

// kHealthy readers, and one more whose emulator holds back its answers for a minute while its
// thread keeps trying (each try gives up when no byte has come). Windows with and without the
// frozen reader's thread alternate, so that both see the same machine.
template <class Fixture>
void FrozenReader(benchmark::State& state, vorlex::sim::ServerOptions opts) {
  auto readers = OpenReaders<Fixture>(kHealthy + 1, 20, opts);
  if (readers.empty()) {
    state.SkipWithError("open failed");
    return;
  }
  const std::vector<int> healthy = PortsOf(readers, 0, kHealthy);
  const int frozen = readers.back()->port();
  readers.back()->server().InjectFault({.kind = Fault::Kind::Delay, .delay_ms = 60'000});
  constexpr double kWindow = 1.5;
  for (auto _ : state) {
    double alone = 0, beside = 0, frozen_worst = 0;
    for (int pass = 0; pass < 2; ++pass) {
      alone += TotalRate(RunFor(healthy, kWindow));
      std::vector<Load> frozen_load;
      std::thread stuck([&] { frozen_load = RunFor({frozen}, kWindow); });
      const auto loads = RunFor(healthy, kWindow);
      stuck.join();
      beside += TotalRate(loads);
      frozen_worst = std::max(frozen_worst, Worst(frozen_load));
      state.counters["healthy_worst_call_ms"] =
          std::max(state.counters["healthy_worst_call_ms"].value, Worst(loads));
    }
    state.counters["healthy_per_s"] = alone / 2;
    state.counters["healthy_per_s_beside_frozen"] = beside / 2;
    state.counters["ratio"] = alone > 0 ? beside / alone : 0;
    state.counters["frozen_call_ms"] = frozen_worst;
  }
}

void BM_FrozenReaderSerialPaced19200(benchmark::State& state) {
  FrozenReader<vorlex::test::SerialReader>(state, {.baud = 19200});
}
BENCHMARK(BM_FrozenReaderSerialPaced19200)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FrozenReaderTcp(benchmark::State& state) { FrozenReader<vorlex::test::TcpReader>(state, {}); }
BENCHMARK(BM_FrozenReaderTcp)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
