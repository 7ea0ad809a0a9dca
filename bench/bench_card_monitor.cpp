// Card monitors:
//  - from a card's arrival in the emulator (the control command) to the event in the program,
//    median and p99, set against IntervalMs + the wire time of one poll round + 5 ms
//    (vs_goal = p99 / goal, at most 1 meets it), on a serial line paced at 19200 baud and over TCP,
//    for an ISO15693 tag polled alone and among every family;
//  - the CPU time of a monitor polling every family of an empty field over TCP, as a share of one
//    core (the emulator serves from a child process, so that its time stays out);
//  - 64 monitored TCP connections in one process, each reader's poll rate as a ratio to one reader
//    alone (min_ratio, mean_ratio), the readers paced at 19200 baud as a serial-to-network reader is.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/deck.h"
#include "core/server.h"
#include "emulator_process.h"
#include "field_control.h"
#include "support/sim_fixture.h"
#include "support/tcp_fixture.h"
#include "vorlex.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr double kByteMsAt19200 = 10.0 / 19200 * 1000;  // 8N1: ten bits a byte
constexpr int kIntervalMs = 50;
// The bytes of a round in which one ISO15693 tag answers, requests and answers together: alone
// (no mode change) the inventory, 6 + 14; among every family also the five mode changes (6 + 5
// each), the type A request (7 + 6), the type B anticollision (8 + 6), the SRI initiate (6 + 6)
// and the ICODE UID and ISO18000-3 inventories (6 + 5 each).
constexpr int kRoundBytesAlone = 20;
constexpr int kRoundBytesAll = 136;

const json kTag = {{"kind", "iso15693"}, {"uid", "01 23 45 67 00 01 04 E0"}};

class Arrivals {
 public:
  static void VORLEX_CALL Callback(const VorlexCardEvent* e, void* self) {
    auto* a = static_cast<Arrivals*>(self);
    {
      std::lock_guard lock(a->mutex_);
      a->kinds_.push_back(e->Kind);
    }
    a->changed_.notify_all();
  }
  // Waits for the next event of `kind`; false after 10 s.
  bool Next(int kind) {
    std::unique_lock lock(mutex_);
    const bool got = changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
    });
    kinds_.clear();
    return got;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> kinds_;
};

template <class Fixture>
void ArrivalLatency(benchmark::State& state, vorlex::sim::ServerOptions opts, int families, int round_bytes,
                    int samples) {
  // A serial fixture takes its COM number, a TCP one its port (0: any free one).
  Fixture fixture(std::is_same_v<Fixture, vorlex::test::SerialReader> ? 1 : 0,
                  vorlex::sim::BuildReader(json{{"cards", json::array()}}), opts);
  if (fixture.Open() != RESULT_OK) {
    state.SkipWithError("no reader");
    return;
  }
  Arrivals arrivals;
  if (StartCardMonitor(fixture.port(), families, kIntervalMs, 1, Arrivals::Callback, &arrivals) !=
      RESULT_OK) {
    state.SkipWithError("no monitor");
    return;
  }
  const double wire_ms = opts.baud > 0 ? round_bytes * kByteMsAt19200 : 0;
  std::mt19937 random(7);
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) {
      // A random moment of the round, so that every phase is sampled.
      std::this_thread::sleep_for(
          std::chrono::milliseconds(random() % (kIntervalMs + 1 + static_cast<int>(wire_ms))));
      const auto added = Clock::now();
      vorlex::sim::RunControlLine(fixture.reader(), "add " + kTag.dump());
      if (!arrivals.Next(VORLEX_EVENT_ARRIVED)) {
        state.SkipWithError("no arrival");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - added).count());
      vorlex::sim::RunControlLine(fixture.reader(), "remove 01 23 45 67 00 01 04 E0");
      if (!arrivals.Next(VORLEX_EVENT_LEFT)) {
        state.SkipWithError("no departure");
        break;
      }
    }
  }
  StopCardMonitor(fixture.port());
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const double goal = kIntervalMs + wire_ms + 5;
  const double p99 = ms[std::min(ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(ms.size())))];
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = p99;
  state.counters["goal_ms"] = goal;
  state.counters["vs_goal"] = p99 / goal;
}

void BM_ArrivalSerial19200Iso15693(benchmark::State& state) {
  ArrivalLatency<vorlex::test::SerialReader>(state, {.baud = 19200}, VORLEX_WATCH_ISO15693, kRoundBytesAlone,
                                             100);
}
void BM_ArrivalSerial19200AllFamilies(benchmark::State& state) {
  ArrivalLatency<vorlex::test::SerialReader>(state, {.baud = 19200}, VORLEX_WATCH_ALL, kRoundBytesAll, 60);
}
void BM_ArrivalTcpIso15693(benchmark::State& state) {
  ArrivalLatency<vorlex::test::TcpReader>(state, {}, VORLEX_WATCH_ISO15693, kRoundBytesAlone, 200);
}
void BM_ArrivalTcpAllFamilies(benchmark::State& state) {
  ArrivalLatency<vorlex::test::TcpReader>(state, {}, VORLEX_WATCH_ALL, kRoundBytesAll, 200);
}
BENCHMARK(BM_ArrivalSerial19200Iso15693)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArrivalSerial19200AllFamilies)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArrivalTcpIso15693)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArrivalTcpAllFamilies)->Iterations(1)->Unit(benchmark::kSecond);

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The process's CPU time over a window, as a share of one core.
double CpuShare(double seconds) {
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_MonitorCpuEmptyFieldTcp(benchmark::State& state) {
  vorlex::bench::EmulatorProcess emulator(1, 0, true);
  if (emulator.ports().size() != 1) {
    state.SkipWithError("no emulator");
    return;
  }
  const int port = emulator.ports()[0];
  unsigned char adr = 0xFF;
  int handle = -1;
  if (OpenNetPort(port, "127.0.0.1", &adr, &handle) != RESULT_OK) {
    state.SkipWithError("no reader");
    return;
  }
  const int interval = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const double idle = CpuShare(2.0);  // the keepalive alone
    StartCardMonitor(port, VORLEX_WATCH_ALL, interval, 2, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.counters["cpu_percent"] = 100 * (CpuShare(3.0) - idle);
    StopCardMonitor(port);
  }
  CloseNetPort(port);
}
BENCHMARK(BM_MonitorCpuEmptyFieldTcp)->Arg(100)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

// Rounds per second of each reader over a window, from the requests each emulator received.
std::vector<double> RoundRates(std::vector<std::unique_ptr<vorlex::test::TcpReader>>& readers, double seconds,
                               size_t frames_per_round) {
  std::vector<size_t> before;
  for (auto& r : readers) before.push_back(r->server().requests().size());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  std::vector<double> rates;
  for (size_t i = 0; i < readers.size(); ++i)
    rates.push_back(static_cast<double>(readers[i]->server().requests().size() - before[i]) /
                    static_cast<double>(frames_per_round) / seconds);
  return rates;
}

void BM_SixtyFourMonitoredTcpReaders(benchmark::State& state) {
  constexpr int kReaders = 64;
  // Every family, an empty field: five mode changes (SRI shares ISO14443B's) and six polls.
  constexpr size_t kFramesPerRound = 11;
  constexpr double kWindow = 5.0;
  std::vector<std::unique_ptr<vorlex::test::TcpReader>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(
        std::make_unique<vorlex::test::TcpReader>(0, vorlex::sim::BuildReader(json{{"cards", json::array()}}),
                                                  vorlex::sim::ServerOptions{.baud = 19200}));
    if (readers.back()->Open() != RESULT_OK) {
      state.SkipWithError("no reader");
      return;
    }
  }
  for (auto _ : state) {
    // One reader alone, then all of them.
    StartCardMonitor(readers[0]->port(), VORLEX_WATCH_ALL, 0, 1, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::unique_ptr<vorlex::test::TcpReader>> first;
    first.push_back(std::move(readers[0]));
    const double alone = RoundRates(first, kWindow, kFramesPerRound)[0];
    readers[0] = std::move(first[0]);
    for (int i = 1; i < kReaders; ++i)
      StartCardMonitor(readers[i]->port(), VORLEX_WATCH_ALL, 0, 1, nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<double> rates = RoundRates(readers, kWindow, kFramesPerRound);
    for (auto& r : readers) StopCardMonitor(r->port());
    double sum = 0, least = rates[0];
    for (double r : rates) {
      sum += r;
      least = std::min(least, r);
    }
    state.counters["alone_rounds_per_s"] = alone;
    state.counters["min_ratio"] = least / alone;
    state.counters["mean_ratio"] = sum / kReaders / alone;
  }
}
BENCHMARK(BM_SixtyFourMonitoredTcpReaders)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
