// The way back from tag memory to a deck entry's "ndef" field: the message an NDEF TLV area holds,
// and its records in the deck's form, so that what a tag holds can be checked by the emulator's
// own reading, apart from the library's.
#pragma once

#include <nlohmann/json.hpp>

#include "core/frame.h"

namespace vorlex::sim::ndef {

// The message of the first NDEF TLV of a Type 2 or Type 5 data area. Throws std::runtime_error
// when there is none before the terminator or it runs past the area.
Bytes MessageInArea(const Bytes& area);

// The records of a message as the deck writes them: {"uri": ...} for a URI record, {"text": ...,
// "lang": ...} for a Text record (UTF-16 read as UTF-8), {"tnf": n, "type": hex, "payload": hex}
// for any other. Throws std::runtime_error for bytes that are no message of whole, unchunked records.
nlohmann::json DeckFromMessage(const Bytes& message);

}  // namespace vorlex::sim::ndef
