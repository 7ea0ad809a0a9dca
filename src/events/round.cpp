#include "events/round.h"

#include <algorithm>
#include <iterator>

#include "link/state.h"
#include "reader/mode_state.h"

namespace vorlex::events {
namespace {

// The families polled under one mode (ISO14443B and SRI share the reader's ISO14443B mode), in
// the order a round polls them.
struct Group {
  int families;
  int (*walks[2])(Walk&);
  int walk_families[2];
};
constexpr Group kGroups[] = {
    {VORLEX_WATCH_ISO15693, {WalkIso15693, nullptr}, {VORLEX_WATCH_ISO15693, 0}},
    {VORLEX_WATCH_ISO14443A, {WalkIso14443A, nullptr}, {VORLEX_WATCH_ISO14443A, 0}},
    {VORLEX_WATCH_ISO14443B | VORLEX_WATCH_SRI,
     {WalkIso14443B, WalkSri},
     {VORLEX_WATCH_ISO14443B, VORLEX_WATCH_SRI}},
    {VORLEX_WATCH_ICODE_UID, {WalkIcodeUid, nullptr}, {VORLEX_WATCH_ICODE_UID, 0}},
    {VORLEX_WATCH_ISO18000_3, {WalkIso18000, nullptr}, {VORLEX_WATCH_ISO18000_3, 0}},
};

}  // namespace

int PollRound(int port, int families, platform::FunctionRef<bool()> stopping,
              platform::FunctionRef<void(const std::vector<SeenCard>&, int)> after_walk, int* failure) {
  *failure = RESULT_OK;
  const auto groups = std::count_if(std::begin(kGroups), std::end(kGroups),
                                    [&](const Group& g) { return (g.families & families) != 0; });
  for (const Group& g : kGroups) {
    if ((g.families & families) == 0) continue;
    if (stopping()) return kAbandoned;
    std::vector<SeenCard> seen;
    int polled = 0;
    {
      // The connection is the round's for this one walk, never across a command of the program.
      link::PortGuard guard(port);
      // The walk's steps are exports that find the index again: they must find this connection,
      // which the guard keeps there, never one another thread opened after this one closed.
      if (!link::IsContextOf(*guard, port)) return link::IsNetPort(port) ? RESULT_COMM_ERROR : RESULT_NO_PORT;
      Walk walk(*guard, port, groups == 1, seen);
      for (int i = 0; i < 2 && g.walks[i] != nullptr; ++i) {
        if ((g.walk_families[i] & families) == 0) continue;
        const int r = g.walks[i](walk);
        if (r == RESULT_OK) {
          polled |= g.walk_families[i];
          continue;
        }
        if (DeadLink(r)) return r;
        if (*failure == RESULT_OK) *failure = r;
        reader::ReaderModeOf(*guard) = 0;  // in whatever mode a failed walk left the reader
      }
    }
    after_walk(seen, polled);
  }
  return RESULT_OK;
}

}  // namespace vorlex::events
