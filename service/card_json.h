// Cards and results as JSON, in the form the command-line tool's --json prints them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vorlex.h"

namespace vorlexd {

std::string HexText(const unsigned char* bytes, std::size_t n);  // "04 15 9E"
// Hex digits with or without spaces; false when the text holds anything else or odd digits.
bool ParseHexText(const std::string& text, std::vector<unsigned char>& out);

// The card of an ARRIVED or LEFT event: family, uid and the family's fields.
nlohmann::json CardObject(const VorlexCardEvent& e);

// What identifies the card of an event (a LEFT repeats its ARRIVED's Uid and Info).
std::string CardKey(const VorlexCardEvent& e);

// The library's name of a result ("RESULT_NO_PORT", "STATUS_NO_CARD"), or "STATUS_0xNN".
std::string ResultName(int result);

// RFC 3339 UTC with milliseconds: "2027-01-01T18:52:01.123Z".
std::string NowText();

}  // namespace vorlexd
