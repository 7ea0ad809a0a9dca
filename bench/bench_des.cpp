// Des per call against OpenSSL doing the same work in the same run: the key schedule(s) for the
// key, then CBC encryption from a zero vector. Prints ours/OpenSSL per case after the runs, then the
// same split into the cost of one more block and what is left of a one-block call (mostly the
// schedules). Ours is the constant-time form, which OpenSSL's table-driven DES is not; and ours
// runs three passes for a key with equal halves too, where OpenSSL is given single DES.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "vorlex.h"

namespace {

const unsigned char kSingleKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const unsigned char kTripleKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                      0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::vector<unsigned char> Input(int n) {
  std::vector<unsigned char> in(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    in[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 37 + 11);
  }
  return in;
}

void Ours(benchmark::State& state, bool triple, int n) {
  unsigned char key[16];
  std::memcpy(key, triple ? kTripleKey : kSingleKey, 16);
  std::vector<unsigned char> in = Input(n), out(static_cast<std::size_t>(n));
  for (auto _ : state) {
    Des(key, 16, in.data(), n, out.data(), 1, 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

void OpenSsl(benchmark::State& state, bool triple, int n) {
  const unsigned char* key = triple ? kTripleKey : kSingleKey;
  std::vector<unsigned char> in = Input(n), out(static_cast<std::size_t>(n));
  DES_cblock k1, k2;
  std::memcpy(k1, key, 8);
  std::memcpy(k2, key + 8, 8);
  for (auto _ : state) {
    DES_key_schedule s1, s2;
    DES_cblock iv = {0};
    DES_set_key_unchecked(&k1, &s1);
    if (triple) {
      DES_set_key_unchecked(&k2, &s2);
      DES_ede3_cbc_encrypt(in.data(), out.data(), n, &s1, &s2, &s1, &iv, DES_ENCRYPT);
    } else {
      DES_ncbc_encrypt(in.data(), out.data(), n, &s1, &iv, DES_ENCRYPT);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}

std::string CaseName(bool triple, int n) {
  return std::string(triple ? "3des" : "des") + "/" + std::to_string(n);
}

// From the shortest and the longest run of each kind: the time of one more block, and of a call
// with one block less that (the schedules and the call itself).
void PrintSplit(const std::map<std::string, double>& times, int shortest, int longest) {
  std::printf("\n%-12s %12s %12s %8s %12s %12s %8s\n", "kind", "block ns", "OpenSSL", "ratio", "rest ns",
              "OpenSSL", "ratio");
  for (bool triple : {false, true}) {
    double block[2], rest[2];
    int i = 0;
    for (const char* who : {"Des/", "OpenSSL/"}) {
      const auto s = times.find(who + CaseName(triple, shortest)),
                 l = times.find(who + CaseName(triple, longest));
      if (s == times.end() || l == times.end()) {
        return;
      }
      block[i] = (l->second - s->second) / ((longest - shortest) / 8);
      rest[i] = s->second - block[i];
      ++i;
    }
    std::printf("%-12s %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", triple ? "3des" : "des", block[0],
                block[1], block[0] / block[1], rest[0], rest[1], rest[0] / rest[1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[] = {8, 24, 248};
  for (bool triple : {false, true}) {
    for (int n : sizes) {
      benchmark::RegisterBenchmark(("OpenSSL/" + CaseName(triple, n)).c_str(), OpenSsl, triple, n);
      benchmark::RegisterBenchmark(("Des/" + CaseName(triple, n)).c_str(), Ours, triple, n);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  vorlex::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %12s %12s %8s\n", "case", "Des ns", "OpenSSL ns", "ratio");
  for (bool triple : {false, true}) {
    for (int n : sizes) {
      const std::string name = CaseName(triple, n);
      const auto ours = reporter.times().find("Des/" + name), ref = reporter.times().find("OpenSSL/" + name);
      if (ours == reporter.times().end() || ref == reporter.times().end()) {
        continue;
      }
      std::printf("%-12s %12.1f %12.1f %8.3f\n", name.c_str(), ours->second, ref->second,
                  ours->second / ref->second);
    }
  }
  PrintSplit(reporter.times(), sizes[0], sizes[std::size(sizes) - 1]);
  benchmark::Shutdown();
  return 0;
}
