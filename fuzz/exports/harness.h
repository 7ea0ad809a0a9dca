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

// Runs one input; a broken promise is reported through `on_violation` (the fuzzer aborts there).
void RunInput(Source& in, const Answerer& answer, const std::function<void(const std::string&)>& on_violation);

// The number of exports in the table and the name of one, for tools that walk it.
size_t ExportCount();
const char* ExportName(size_t index);
// The table index of an export by name; ExportCount() when there is none.
size_t ExportIndex(const std::string& name);

// The input bytes of one call of export `name`: its table index, then the slots' draws, each given
// in slot order as the bytes it reads (one for a, i, p, s; two for c, u; N for an N-byte input
// buffer; none for outputs). For recorded sessions.
Bytes EncodeCall(const std::string& name, const std::vector<Bytes>& slots);

// The port indices a session uses: the serial one and the network one.
inline constexpr int kSerialPort = 1;
inline constexpr int kNetPort = 4001;

}  // namespace vorlex::fuzz
