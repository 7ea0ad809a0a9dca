// The fuzzer over every export: one input opens a connection through the real open functions over
// the in-memory platform, then makes the calls it chooses from the export table, each with
// arguments and reader answers drawn from the input, and checks after each call what the header
// promises: caller buffers of exactly their documented size (AddressSanitizer sees any byte past
// them), nothing written on a failure beyond what the header allows, RESULT_OK only for an answer
// that holds what the call hands back, and every call back within its time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "script.h"

namespace vorlex::fuzz {

// What answers a request: reads an answer record from the input (DefaultAnswer), or - for a
// recorded session - asks a reader model and writes the record it would have read.
using Answerer = std::function<Built(Source& in, const uint8_t* request, size_t n)>;
Built DefaultAnswer(Source& in, const uint8_t* request, size_t n);

// Broken promises the library has yet to mend: each is still checked and reported, marked as
// known, so that runs can go on finding others (VORLEX_FUZZ_STRICT=1 treats them as new).
enum class Finding {
  kNone,
  // FINDING: over TCP a request goes out while an earlier answer (a late or repeated one) lies
  // unread in the socket; the receive then takes that answer as this request's.
  kStaleNetworkAnswer,
};
struct Violation {
  std::string what;
  Finding known = Finding::kNone;
};
using ViolationSink = std::function<void(const Violation&)>;
// True when a violation should stop the run: a new one, or any under VORLEX_FUZZ_STRICT=1.
bool Fatal(const Violation& v);

// Runs one input; a broken promise is reported through `on_violation` (the fuzzer aborts there).
void RunInput(Source& in, const Answerer& answer, const ViolationSink& on_violation);

// The number of exports in the table and the name of one, for tools that walk it.
size_t ExportCount();
const char* ExportName(size_t index);
// The table index of an export by name; ExportCount() when there is none.
size_t ExportIndex(const std::string& name);

// The input bytes of one call of export `name`: its table index, then the slots' draws, each given
// in slot order as the bytes it reads (one for a, i, p, s; two for c, u; N for an N-byte input
// buffer; none for outputs). For recorded sessions.
Bytes EncodeCall(const std::string& name, const std::vector<Bytes>& slots);

// The longest input a session takes (the fuzzer ignores longer ones): room for 48 calls with their
// arguments and a long chain of answers each. The fuzzer tells libFuzzer so itself (-max_len),
// since libFuzzer would otherwise make no input longer than its longest seed.
inline constexpr size_t kMaxInputBytes = 16384;

// The port indices a session uses: the serial one and the network one.
inline constexpr int kSerialPort = 1;
inline constexpr int kNetPort = 4001;

}  // namespace vorlex::fuzz
