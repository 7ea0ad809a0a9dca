// NDEF messages on ISO15693 tags formatted as NFC Forum Type 5 tags.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "commands.h"

namespace vorlexd {

// uid in wire order. Throw CommandError.
nlohmann::json NdefRead(const ReaderLink& link, const std::vector<unsigned char>& uid);
nlohmann::json NdefWrite(const ReaderLink& link, const std::vector<unsigned char>& uid,
                         const nlohmann::json& request);

}  // namespace vorlexd
