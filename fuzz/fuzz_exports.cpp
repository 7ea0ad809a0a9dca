// Fuzzes every export against a reader whose every answer the input chooses (exports/harness.h):
// right or wrong CRCs and lengths, any status, chained and endless frames, one byte at a time,
// silence, hang-ups, and card blocks with waiting-time requests, short and oversize. Connections
// run over the in-memory platform with its virtual clock, so long time limits cost nothing.
// A broken promise of the header aborts with its description.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

// libFuzzer makes no input longer than its longest seed unless told, and the recorded sessions are
// short: every run (the test, coverage, by hand) gets the harness's own limit here, with inputs up
// to it from the start (left to grow by itself, the limit stays at the longest seed while new
// coverage keeps coming). Ahead of the command line's flags, so that a flag given there still wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::string max_len = "-max_len=" + std::to_string(vorlex::fuzz::kMaxInputBytes);
  static char len_control[] = "-len_control=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), {max_len.data(), len_control});
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > vorlex::fuzz::kMaxInputBytes) return 0;
  vorlex::fuzz::Source in(data, size);
  vorlex::fuzz::RunInput(in, vorlex::fuzz::DefaultAnswer, [](const vorlex::fuzz::Violation& v) {
    if (!vorlex::fuzz::Fatal(v)) {
      static bool told[8] = {};
      if (!told[static_cast<int>(v.known)])
        std::fprintf(stderr, "known finding (not stopping): %s\n", v.what.c_str());
      told[static_cast<int>(v.known)] = true;
      return;
    }
    std::fprintf(stderr, "broken promise: %s\n", v.what.c_str());
    std::abort();
  });
  return 0;
}
