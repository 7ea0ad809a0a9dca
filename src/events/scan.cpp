// ScanCards: one poll round on the caller's thread, every card it finds handed back as an
// ARRIVED event.
#include <algorithm>
#include <vector>

#include "events/round.h"
#include "link/state.h"
#include "vorlex.h"

int ScanCards(int port, int Families, VorlexCardEvent* Cards, int MaxCards, int* CardCount) {
  if (Families == 0 || (Families & ~VORLEX_WATCH_ALL) != 0 || MaxCards < 0 ||
      (MaxCards > 0 && Cards == nullptr) || CardCount == nullptr)
    return RESULT_BAD_PARAM;
  if (!vorlex::link::IsPort(port) || vorlex::link::Ports().open[port].load() == 0) return RESULT_NO_PORT;
  int found = 0, failure = RESULT_OK;
  const int r = vorlex::events::PollRound(
      port, Families, [] { return false; },
      [&](const std::vector<vorlex::events::SeenCard>& seen, int) {
        for (const vorlex::events::SeenCard& card : seen) {
          if (found < MaxCards) {
            Cards[found] = card.event;
            Cards[found].Sequence = static_cast<unsigned int>(found + 1);
          }
          ++found;
        }
      },
      &failure);
  *CardCount = found;
  return r != RESULT_OK ? r : failure;
}
