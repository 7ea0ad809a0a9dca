// Console output with each of our runs set against the reference doing the same work in the same
// run: a case registered as "OpenSSL/<case>" is the reference of every "<ours>/<case>", whose line
// gets the counter vs_openssl = our time / the reference's (below 1: we are faster). Register the
// reference first. With repetitions each aggregate is set against the same aggregate.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorlex::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> out = runs;
    for (Run& run : out) {
      if (run.error_occurred) {
        continue;
      }
      const std::string name = run.run_name.str();
      const auto slash = name.find('/');
      const std::string kind = run.run_type == Run::RT_Aggregate ? run.aggregate_name : "";
      if (slash == std::string::npos) {
        continue;
      }
      const double time = run.GetAdjustedRealTime();
      if (name.compare(0, slash, kReference) == 0) {
        reference_[{name.substr(slash + 1), kind}] = time;
        run.counters["vs_openssl"] = benchmark::Counter(1.0);  // same columns on every line
      } else if (const auto ref = reference_.find({name.substr(slash + 1), kind}); ref != reference_.end()) {
        run.counters["vs_openssl"] = benchmark::Counter(time / ref->second);
      }
      if (kind.empty() || kind == "median") {
        times_[name] = time;
      }
    }
    ConsoleReporter::ReportRuns(out);
  }

  // Time per iteration of every case by name: the median when repetitions are asked for.
  const std::map<std::string, double>& times() const { return times_; }

 private:
  static constexpr const char* kReference = "OpenSSL";
  std::map<std::pair<std::string, std::string>, double> reference_;
  std::map<std::string, double> times_;
};

}  // namespace vorlex::bench
