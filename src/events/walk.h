// One family's walk of a poll round: what it sends and what it saw. The monitor holds the
// connection's lock across one walk; the commands inside take it again (it is re-entrant).
#pragma once

#include <cstdint>
#include <vector>

#include "link/state.h"
#include "vorlex.h"

namespace vorlex::events {

// A card one walk found: the event it gives (family, Uid, Info, Time filled in) and the bytes that
// tell it from every other card (its family and whole identifier, an EPC longer than Uid too).
struct SeenCard {
  VorlexCardEvent event{};
  std::vector<unsigned char> key;
};

class Walk {
 public:
  // `alone`: the family (or ISO14443B with SRI) is the only one polled, so a mode change may be
  // left out when the connection is in that mode already.
  Walk(link::Context& context, int port, bool alone, std::vector<SeenCard>& seen)
      : context_(context), port_(port), alone_(alone), adr_(context.ReaderAddress), seen_(seen) {}

  unsigned char* adr() { return &adr_; }
  int port() const { return port_; }

  // Puts the reader into the mode `state` of reader control (0x05, 0x06, ...) with `change`,
  // unless the walk is alone and the connection is there already; `fresh_field` always changes,
  // for a walk that needs the cards its last round halted or completed back.
  int SwitchTo(int state, int(VORLEX_CALL* change)(unsigned char*, int), bool fresh_field = false);

  // A card: its identifier (the first 12 bytes go into Uid) and Info.
  void Add(int family, const unsigned char* id, int id_len, const unsigned char* info, int info_len);
  // Whether a card of the family with this identifier was found already in this walk.
  bool Seen(int family, const unsigned char* id, int id_len) const;

 private:
  link::Context& context_;
  int port_;
  bool alone_;
  bool fresh_ = false;  // this walk changed the mode, so the field is fresh
  unsigned char adr_;
  std::vector<SeenCard>& seen_;
};

// The walks. Each returns RESULT_OK when it ended with every card it could find (a family that
// reports "no card" is such an end), else the result that cut it short.
int WalkIso15693(Walk& walk);
int WalkIso14443A(Walk& walk);
int WalkIso14443B(Walk& walk);
int WalkSri(Walk& walk);
int WalkIcodeUid(Walk& walk);
int WalkIso18000(Walk& walk);

}  // namespace vorlex::events
