// Fuzzes every export against a reader whose every answer the input chooses (exports/harness.h):
// right or wrong CRCs and lengths, any status, chained and endless frames, one byte at a time,
// silence, hang-ups, and card blocks with waiting-time requests, short and oversize. Connections
// run over the in-memory platform with its virtual clock, so long time limits cost nothing.
// A broken promise of the header aborts with its description.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  vorlex::fuzz::Source in(data, size);
  vorlex::fuzz::RunInput(in, vorlex::fuzz::DefaultAnswer, [](const vorlex::fuzz::Violation& v) {
    if (!vorlex::fuzz::Fatal(v)) {
      static bool told[8] = {};
      if (!told[static_cast<int>(v.known)]) std::fprintf(stderr, "known finding (not stopping): %s\n", v.what.c_str());
      told[static_cast<int>(v.known)] = true;
      return;
    }
    std::fprintf(stderr, "broken promise: %s\n", v.what.c_str());
    std::abort();
  });
  return 0;
}
