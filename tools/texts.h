// Names and texts of what the reader, the cards and the system report, from the library.
#pragma once

#include <string>

namespace cli {

// The families whose cards' error codes have texts of their own.
enum class CardFamily { kIso15693, kIso14443A, kIso14443B, kSri, kDesfire };

// The text of a library result or a reader status ("" when there is none).
std::string ResultText(int result);

// The text of a card's error code (or a DESFire status) in its family; "" when there is none.
std::string CardErrorText(CardFamily family, int code);

// Why the system refused the last open on that port index; "" when it gave no reason.
std::string SystemReason(int port);

}  // namespace cli
