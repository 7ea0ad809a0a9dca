// The card protocol the reader runs; one at a time, chosen by reader control.
#pragma once

#include <optional>
#include <string_view>

namespace vorlex::sim {

enum class Mode { Standby, Iso14443A, Iso15693, Iso14443B, IcodeUid, Iso18000_3M3 };

// Deck names: "standby", "iso14443a", "iso15693", "iso14443b", "icode_uid", "iso18000_3m3".
std::string_view ModeName(Mode mode);
std::optional<Mode> ModeFromName(std::string_view name);

}  // namespace vorlex::sim
