// What the reader keeps for the ISO14443A family: its Mifare key store and its E2 memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/frame.h"
#include "core/reader_state.h"
#include "iso14443a/mifare_card.h"

namespace vorlex::sim::iso14443a {

// The key-type bytes of the Mifare commands: 0x60 key A, 0x61 key B; nullopt for any other.
std::optional<KeyType> KeyTypeFromByte(uint8_t byte);

// The store holds keys A and B of sectors 0-15: slot 2 x sector for key A, the next for key B.
// Sectors beyond 15 (a 4K card) share the slots of their number modulo 16.
size_t KeySlot(KeyType type, size_t sector);

// Load key (0x4C), read E2 (0x61), write E2 (0x62).
Answer ReaderMemory(const Request& req, ReaderState& reader);

}  // namespace vorlex::sim::iso14443a
