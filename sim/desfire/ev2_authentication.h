// The card's side of AuthenticateEV2First (0x71) and AuthenticateEV2NonFirst (0x77), AES only,
// every cryptogram CBC from a zero IV:
//   host: 71|77 KeyNo [LenCap PCDcap2]   card: AF E(K, RndB)
//   host: AF E(K, RndA || RndB rotated)  card: 00 E(K, TI || RndA rotated || PDcap2 || PCDcap2)   (First)
//                                        card: 00 E(K, RndA rotated)                             (NonFirst)
// First starts a transaction (a fresh TI, counter 0); NonFirst keeps the transaction's TI and
// counter and changes only the session keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "desfire/cipher.h"
#include "desfire/ev2_session.h"

namespace vorlex::sim::desfire {

// Where a card takes its random numbers (RndB, TI, padding): the crypto library's, or a test's.
using RandomSource = std::function<void(uint8_t*, size_t)>;

class Ev2Handshake {
 public:
  ~Ev2Handshake() { Forget(); }

  // Part 1: remembers the key number and RndB; the challenge E(K, RndB).
  Bytes Challenge(uint8_t key_no, const Key& key, bool first, const RandomSource& random);
  // Part 2 with the host's 32-byte token: the card's answer and the session (started, or rekeyed
  // for NonFirst), or nullopt when the token does not prove the key.
  std::optional<Bytes> Answer(const Key& key, const Bytes& token, const RandomSource& random,
                              std::optional<Ev2Session>& session);

  uint8_t key_no() const { return key_no_; }
  bool first() const { return first_; }
  void Forget();

 private:
  Bytes rnd_b_;
  uint8_t key_no_ = 0;
  bool first_ = true;
};

}  // namespace vorlex::sim::desfire
