/*
 * Maps modes to deck names and back through one table, so both directions agree; matching is exact
 * and case-sensitive.
 */
#include "core/mode.h"

#include <array>
#include <utility>

namespace vorlex::sim {
namespace {

constexpr std::array<std::pair<Mode, std::string_view>, 6> kNames{{
    {Mode::Standby, "standby"},
    {Mode::Iso14443A, "iso14443a"},
    {Mode::Iso15693, "iso15693"},
    {Mode::Iso14443B, "iso14443b"},
    {Mode::IcodeUid, "icode_uid"},
    {Mode::Iso18000_3M3, "iso18000_3m3"},
}};

}  // namespace

std::string_view ModeName(Mode mode) {
  for (const auto& [m, name] : kNames)
    if (m == mode) return name;
  // Reached for a value the table lacks, so a new enumerator without a row would pass for standby.
  return "standby";
}

std::optional<Mode> ModeFromName(std::string_view name) {
  for (const auto& [m, n] : kNames)
    if (n == name) return m;
  return std::nullopt;
}

}  // namespace vorlex::sim
