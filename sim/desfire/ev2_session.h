// EV2 secure messaging as a card runs it (the DESFire EV3 card and the NTAG 424 DNA tag): the
// AES session keys from the two random numbers, the transaction identifier, the command counter,
// the truncated MAC, the command and response IVs and the enciphered data with its padding.
//
//   SV1 = A5 5A 00 01 00 80 || A[0..1] || (A[2..7] XOR B[0..5]) || B[6..15] || A[8..15]
//   SV2 = 5A A5 00 01 00 80 || the same;   SesAuthENCKey = CMAC(K, SV1), SesAuthMACKey = CMAC(K, SV2)
//   MACt(m)  = bytes 1, 3, 5 ... 15 of CMAC(SesAuthMACKey, m)
//   command  MAC over Cmd || CmdCtr || TI || header || data;   answer MAC over RC || CmdCtr+1 || TI || data
//   IV       = E(SesAuthENCKey, A5 5A || TI || CmdCtr || 0*8) for commands, 5A A5 ... for answers
//   data     = CBC from that IV of data || 80 00..., always padded
// The counter travels least significant byte first; it starts at 0 with AuthenticateEV2First, goes
// up by one with every command and answer pair, and survives AuthenticateEV2NonFirst.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "desfire/cipher.h"

namespace vorlex::sim::desfire {

using Ti = std::array<uint8_t, 4>;

// The truncation of a whole 16-byte CMAC to the 8 bytes that travel.
Bytes TruncatedMac(const Bytes& cmac);
// ISO/IEC 9797-1 method 2 padding to whole AES blocks (always at least one byte), and its
// removal: nullopt when the padding is not 80 00... within the last block.
Bytes Pad(Bytes data);
std::optional<Bytes> Unpad(const Bytes& data);

class Ev2Session {
 public:
  // The session AuthenticateEV2First starts: keys from the key, RndA and RndB; counter 0.
  Ev2Session(const Key& key, const Bytes& rnd_a, const Bytes& rnd_b, const Ti& ti);
  // Built from its parts, as a test replays a session.
  Ev2Session(const Key& enc, const Key& mac, const Ti& ti, uint16_t counter);
  ~Ev2Session();
  Ev2Session(const Ev2Session&) = default;
  Ev2Session& operator=(const Ev2Session&) = default;

  // AuthenticateEV2NonFirst: new keys, the same transaction and counter.
  void Rekey(const Key& key, const Bytes& rnd_a, const Bytes& rnd_b);

  const Key& enc_key() const { return enc_; }
  const Key& mac_key() const { return mac_; }
  const Ti& ti() const { return ti_; }
  uint16_t counter() const { return counter_; }
  void set_counter(uint16_t counter) { counter_ = counter; }
  // The counter cannot go on: no command runs in this session any more.
  bool exhausted() const { return counter_ == 0xFFFF; }
  void Advance() { ++counter_; }

  // MACt over code || counter || TI || data, at the current counter.
  Bytes Mac(uint8_t code, const Bytes& data) const;
  // The data of a command back to plain (IV from the current counter); nullopt for data that is
  // not whole blocks or whose padding is wrong.
  std::optional<Bytes> DecipherCommand(const Bytes& cipher) const { return Decipher(true, cipher); }
  Bytes EncipherCommand(const Bytes& plain) const { return Encipher(true, plain); }
  // An answer's data enciphered (IV from the current counter, already advanced), and back.
  Bytes EncipherAnswer(const Bytes& plain) const { return Encipher(false, plain); }
  std::optional<Bytes> DecipherAnswer(const Bytes& cipher) const { return Decipher(false, cipher); }

 private:
  Bytes Iv(bool command) const;
  std::optional<Bytes> Decipher(bool command, const Bytes& cipher) const;
  Bytes Encipher(bool command, const Bytes& plain) const;

  Key enc_{}, mac_{};
  Ti ti_{};
  uint16_t counter_ = 0;
};

}  // namespace vorlex::sim::desfire
