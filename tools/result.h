// Exit codes and messages for what the library returns.
#pragma once

#include <string>

namespace cli {

enum Exit { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// "RESULT_COMM_ERROR", or nullptr for a value that is none of the library's codes.
const char* ResultName(int result);

// "RESULT_COMM_ERROR (0x30: write failed, ...)", or "reader status 0x05" for any other value.
std::string DescribeResult(int result);

// The card-error statuses: the family code the reader answers with when a card or tag refused.
inline constexpr int kIso15693Error = 0x0F, kIso14443AError = 0x10, kIso14443BError = 0x1B, kSriError = 0x11;

// Prints "vorlex: <what>: <result>" to stderr and returns kExitFailure. When the result is the
// family's card-error status, the card's error code is printed with it.
int Fail(const std::string& what, int result, int card_error_status = -1, unsigned char error_code = 0);

// Prints "vorlex: <message>" and the pointer to the help of the command to stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

}  // namespace cli
