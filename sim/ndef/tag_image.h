// NDEF-formatted tag memory for deck entries: a capability container and the message in an NDEF
// TLV, laid out as an NFC Forum Type 2 tag (Ultralight pages) or Type 5 tag (ISO15693 blocks).
#pragma once

#include <nlohmann/json.hpp>

#include "core/frame.h"

namespace vorlex::sim::ndef {

// The message of a deck entry's "ndef" field: a hex string (the message as it is), or an array of
// records {"uri": "https://..."} / {"text": "...", "lang": "en"}. Throws std::runtime_error.
Bytes MessageFromDeck(const nlohmann::json& field);

// Type 2: the bytes of pages 3 on (capability container, then the TLV area) for a tag whose data
// area is data_size bytes (a multiple of 8). Throws std::runtime_error when the message does not fit.
Bytes Type2Image(const Bytes& message, size_t data_size);

// Type 5: the whole memory of a tag of `size` bytes with `block_size`-byte blocks. The capability
// container fills block 0: four bytes, or the eight-byte form on a tag of 8-byte blocks, so that a
// tag whose first block is locked keeps its message writable. Throws when the message does not fit.
Bytes Type5Image(const Bytes& message, size_t size, size_t block_size);

}  // namespace vorlex::sim::ndef
