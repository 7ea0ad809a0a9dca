// The reader's own settings and memories, kept across commands. Plain data: the reader-control
// handler and the families read and write it under Reader::mutex().
#pragma once

#include <array>
#include <cstdint>

#include "core/mode.h"

namespace vorlex::sim {

struct ReaderState {
  static constexpr size_t kKeySlots = 32;
  static constexpr size_t kKeySize = 6;
  static constexpr size_t kE2Size = 256;

  uint8_t address = 0x00;    // bus address; 0xFF is the broadcast every reader answers
  uint8_t scan_time = 0x0A;  // inventory scan time, units of 100 ms
  std::array<uint8_t, 3> led{};
  std::array<uint8_t, 3> beep{};
  bool rf_on = true;
  Mode mode = Mode::Standby;

  // Reader information, as the info answer carries it (words low byte first).
  uint16_t info_word1 = 0x0102;                   // firmware version 1.2
  std::array<uint8_t, 2> info_extra{0x01, 0x00};  // hardware revision 1, reserved 0
  uint8_t info_byte = 0x76;                       // reader type ('v')
  uint16_t info_word2 = 0x001F;  // protocols: bit0 14443A, 1 15693, 2 14443B, 3 ICODE UID, 4 18000-3M3

  // Mifare key slots; a fresh reader holds the transport key FF FF FF FF FF FF in every slot.
  std::array<std::array<uint8_t, kKeySize>, kKeySlots> key_store = [] {
    std::array<std::array<uint8_t, kKeySize>, kKeySlots> keys{};
    for (auto& key : keys) key.fill(0xFF);
    return keys;
  }();

  std::array<uint8_t, kE2Size> e2{};  // E2 memory, zero when new

  // The reader has gone (control command "vanish"): over TCP it takes no client and drops those it
  // had, on a serial line it answers nothing, until "back".
  bool vanished = false;
};

}  // namespace vorlex::sim
