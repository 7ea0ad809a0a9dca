// Exit codes and messages for what the library returns.
#pragma once

#include <string>

namespace cli {

// The exit status of a run (README): 0 done; 1 the reader or a card refused, or the library
// failed; 2 bad usage; 3 the connection could not be opened.
enum Exit { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitConnection = 3 };

// The card-error statuses: the family code the reader answers with when a card or tag refused.
inline constexpr int kIso15693Error = 0x0F, kIso14443AError = 0x10, kIso14443BError = 0x1B, kSriError = 0x11;

// "RESULT_COMM_ERROR", or nullptr for a value that is none of the library's codes.
const char* ResultName(int result);

// "RESULT_COMM_ERROR (0x30: write failed, ...)", "reader status 0x05 (card command while the RF
// field is off)".
std::string DescribeResult(int result);

// Reports a failed call and returns kExitFailure: "vorlex: <what>: <result>" on stderr, or with
// --json {"error": what, "result": n, "name": ..., "text": ...} on stdout. When the result is the
// family's card-error status, the card's error code is reported with its text.
int Fail(const std::string& what, int result, int card_error_status = -1, unsigned char error_code = 0);

// The same for a DESFire card status (0xAE, 0x9D, ...) returned by a Desfire_ function. A status
// that is also one of the library's results is reported as the library's, unless `card_first`
// (an authentication's 0xAE is the card's refusal or its proof failing: a wrong key either way).
int FailDesfire(const std::string& what, int status, bool card_first = false);

// A DESFire authentication's failure. With RESULT_AUTH_ERROR (0xAE) it says which side refused:
// the card (its own status 0xAE: a wrong key), or the library (`library_reason` not empty: the
// card's proof failed the library's check); "side" says so in JSON.
int FailAuthentication(const std::string& what, int status, const std::string& library_reason);

// A connection that could not be opened: the result, and the system's reason when it gave one.
// Returns kExitConnection.
int FailOpen(const std::string& what, int result, const std::string& reason);

// Prints "vorlex: <message>" and the pointer to the help of the command to stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// Prints a note (no card found, ...) to stderr, or with --json {"note": ...} to stdout.
void Note(const std::string& message);

}  // namespace cli
