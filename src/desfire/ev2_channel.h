// EV2 secure messaging: the session that AuthenticateEV2First opens on DESFire EV2/EV3 cards and
// NTAG 424 DNA tags. Two AES session keys (one enciphers, one MACs), the transaction identifier TI
// the card chose, and a 16-bit command counter that both sides move on after every command. A MAC
// is the odd-indexed half of an AES-CMAC over command (or status), counter, TI and the bytes; the
// enciphered form pads with 0x80 then zeros and runs CBC from a vector derived from TI and counter.
// Pure: no reader, no connection; the session code and the offline SUN checks build on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"
#include "crypto/cmac.h"

namespace vorlex::desfire {

inline constexpr size_t kEv2MacSize = 8, kTiSize = 4, kEv2Block = 16;
// The last counter value a command may still be sent with is one below this: the answer to it
// would carry a counter that does not fit 16 bits.
inline constexpr uint32_t kEv2CounterLimit = 0xFFFF;

// SesAuthENCKey and SesAuthMACKey: the AES-CMAC under the authentication key of the 32-byte
// session vectors SV1 (A5 5A ...) and SV2 (5A A5 ...), each 00 01 00 80 || RndA0-1 || (RndA2-7
// XOR RndB0-5) || RndB6-15 || RndA8-15.
void Ev2SessionKeys(const uint8_t key[16], const uint8_t rnd_a[16], const uint8_t rnd_b[16], uint8_t enc[16],
                    uint8_t mac[16]);

// The 8 MAC bytes sent: bytes 1, 3, ..., 15 of the CMAC.
void TruncateMac(const uint8_t cmac[16], uint8_t mac8[8]);

// Appends 0x80 and zeros up to the next whole block (a whole block when n already is one);
// buf holds n + 16 bytes. Returns the padded length.
size_t PadIso(uint8_t* buf, size_t n);
// The length before the padding of n bytes (a non-zero multiple of 16) that end in 0x80 and fewer
// than 16 zeros; false when they do not. Reads all n bytes whatever they hold.
bool UnpadIso(const uint8_t* buf, size_t n, size_t* plain_n);

class Ev2Channel {
 public:
  Ev2Channel(const uint8_t enc_key[16], const uint8_t mac_key[16], const uint8_t ti[4], uint16_t counter);
  ~Ev2Channel();
  Ev2Channel(const Ev2Channel&) = delete;
  Ev2Channel& operator=(const Ev2Channel&) = delete;

  const uint8_t* ti() const { return ti_; }
  uint16_t counter() const { return counter_; }
  // No command may be sent any more: the session must end.
  bool exhausted() const { return counter_ >= kEv2CounterLimit; }
  // The card has taken a command and answered: both sides move the counter on.
  void Advance() { ++counter_; }
  void set_counter(uint16_t c) { counter_ = c; }

  // The MAC of a command: over command || counter || TI || header || data (data enciphered in
  // the full mode), with the counter the command is sent with.
  void CommandMac(uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data, size_t n,
                  uint8_t mac8[8]) const;
  // The command's data padded and enciphered from E(A5 5A || TI || counter || 0...). out holds n + 16
  // bytes (it may be data). Returns the length.
  size_t EncipherCommand(const uint8_t* data, size_t n, uint8_t* out) const;

  // Checks an answer after Advance: data[0..n) ends in the MAC over status || counter || TI ||
  // the rest. False on a mismatch or fewer than 8 bytes.
  bool CheckAnswerMac(uint8_t status, const uint8_t* data, size_t n) const;
  // Deciphers an enciphered answer (n a non-zero multiple of 16) in place from E(5A A5 || TI ||
  // counter || 0...), after Advance, and finds the data before its padding. False when n does
  // not fit or the padding does not check.
  bool DecipherAnswer(uint8_t* data, size_t n, size_t* plain_n) const;

 private:
  void Vector(uint8_t first, uint8_t second, uint8_t iv[16]) const;
  void Mac(const uint8_t* msg, size_t n, uint8_t mac8[8]) const;

  crypto::Aes128 enc_;
  crypto::Aes128 mac_key_;
  crypto::Cmac cmac_;
  uint8_t ti_[kTiSize];
  uint16_t counter_;
};

// The plain data of an EV2 ChangeKey (before padding): the key in use as NewKey || version; any
// other key as (NewKey XOR OldKey) || version || CRC32(NewKey). Returns 17 or 21.
size_t Ev2ChangeKeyData(bool key_in_use, const uint8_t new_key[16], const uint8_t* old_key, uint8_t version,
                        uint8_t out[21]);

}  // namespace vorlex::desfire
