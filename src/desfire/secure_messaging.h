// The protection a session puts on a command and its answer, in both kinds of session.
//
// EV1 session: the chained vector of the session moves with every command and answer. A command
// sent plain or MACed has its CMAC (over command byte, parameters and data) taken as the new vector;
// an answer with status 0 ends with the first 8 bytes of the CMAC over its data and the status. An
// enciphered command carries data || CRC32(command, parameters, data) padded with zeros and CBC
// enciphered from the vector; an enciphered answer is data || CRC32(data, status) padded likewise.
//
// Legacy session: a MAC is the first 4 bytes of the last block of the DES CBC encryption of the data
// (zero-padded, zero vector); enciphered data is data || CRC_A, zero-padded, sent in the form the
// card recovers by enciphering and received as plain CBC decryption.
#pragma once

#include <cstddef>
#include <cstdint>

#include "desfire/card_session.h"

namespace vorlex::desfire {

inline constexpr size_t kEv1MacSize = 8, kLegacyMacSize = 4, kCrc32Size = 4, kCrc16Size = 2;
inline constexpr uint8_t kStatusOk = 0x00;

// EV1: the vector becomes the CMAC of msg; the first 8 bytes go to mac8 when it is given.
void Ev1MacCommand(CardSession& s, const uint8_t* msg, size_t n, uint8_t* mac8);
// EV1: checks that data (n bytes, the last 8 of them the card's CMAC) carries the CMAC of the
// rest and status 0; the vector becomes that CMAC. False on a mismatch or fewer than 8 bytes.
bool Ev1CheckAnswerMac(CardSession& s, const uint8_t* data, size_t n);
// EV1: the cryptogram of an enciphered command (head = command byte and the parameters sent in the
// clear): data || CRC32(head || data) || tail, zero-padded, enciphered from the vector, which
// becomes its last block. Returns its length; out must hold n + 4 + tail_n + a block.
size_t Ev1EncipherCommand(CardSession& s, const uint8_t* head, size_t head_n, const uint8_t* data, size_t n,
                          const uint8_t* tail, size_t tail_n, uint8_t* out);
// EV1: deciphers an enciphered answer (n bytes, a multiple of the block) in place from the vector,
// which becomes its last cipher block, and finds the data before CRC32(data || status 0) and the
// zero padding. expected: the data length when known, else -1. False when n is not a whole number
// of blocks, or no length fits.
bool Ev1DecipherAnswer(CardSession& s, uint8_t* data, size_t n, long expected, size_t* plain_n);

// Legacy: the 4-byte MAC of n bytes of data under the 16-byte session key.
void LegacyMac(const uint8_t* key, const uint8_t* data, size_t n, uint8_t* mac4);
// Legacy: data || CRC_A(data), zero-padded to whole blocks, in the sending form. Returns its
// length; out must hold n + 2 + 8.
size_t LegacyEncipher(const uint8_t* key, const uint8_t* data, size_t n, uint8_t* out);
// Legacy: deciphers n bytes in place and finds the data before CRC_A(data) and the zero padding.
bool LegacyDecipher(const uint8_t* key, uint8_t* data, size_t n, long expected, size_t* plain_n);

}  // namespace vorlex::desfire
