#include "events/walk.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace vorlex::events {

int Walk::SwitchTo(int state, int(VORLEX_CALL* change)(unsigned char*, int), bool fresh_field) {
  if (context_.ReaderMode == state && (fresh_ || (alone_ && !fresh_field))) return RESULT_OK;
  const int r = change(&adr_, port_);
  fresh_ = r == RESULT_OK;
  return r;
}

void Walk::Add(int family, const unsigned char* id, int id_len, const unsigned char* info, int info_len) {
  SeenCard card;
  VorlexCardEvent& e = card.event;
  e.Kind = VORLEX_EVENT_ARRIVED;
  e.Port = port_;
  e.Time = platform::TickMs();
  e.Family = family;
  e.UidLen = std::min<int>(id_len, sizeof e.Uid);
  std::memcpy(e.Uid, id, static_cast<size_t>(e.UidLen));
  e.InfoLen = std::min<int>(info_len, sizeof e.Info);
  if (e.InfoLen > 0) std::memcpy(e.Info, info, static_cast<size_t>(e.InfoLen));
  card.key.push_back(static_cast<unsigned char>(family));
  card.key.insert(card.key.end(), id, id + id_len);
  seen_.push_back(std::move(card));
}

bool Walk::Seen(int family, const unsigned char* id, int id_len) const {
  return std::any_of(seen_.begin(), seen_.end(), [&](const SeenCard& c) {
    return c.key.size() == static_cast<size_t>(id_len) + 1 && c.key[0] == family &&
           std::equal(id, id + id_len, c.key.begin() + 1);
  });
}

}  // namespace vorlex::events
