// Commands whose data travel in one of a file's communication modes, over whichever session the
// connection holds: plain, MACed or enciphered, any length, in as many frames as the card needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "desfire/native.h"

namespace vorlex::desfire {

inline constexpr int kCommPlain = 0, kCommMaced = 1, kCommEnciphered = 3;

// True for 0, 1 and 3, of which only plain outside any session.
bool CommModeAllowed(const CardSession& s, int mode);

// An EV1 enciphered command: command || clear || E(data || CRC32(command, clear, data) || tail).
// With answer_mac the status-0 answer must carry its CMAC; without (a change of the key in use) it
// carries none and the session ends. With carries_key the cryptogram goes as Params::Secret.
int SendEnciphered(Native& native, uint8_t command, const uint8_t* clear, size_t clear_n, const uint8_t* data,
                   size_t n, const uint8_t* tail, size_t tail_n, bool answer_mac, bool carries_key = false);

// command || header || data, the data protected as `mode` says in the connection's session; the
// answer's CMAC is checked in an EV1 session. Returns the failure or the card's status.
int SecureWrite(Native& native, uint8_t command, const uint8_t* header, size_t header_n, const uint8_t* data,
                size_t n, int mode);

// command || header, answered with data protected as `mode` says (every frame the card sends,
// joined). On status 0 with a sound answer the data (at most out_size bytes, else
// RESULT_BAD_RESPONSE) go to out and their count to *out_n; nothing is written otherwise.
// expected: the data length when the command fixes it, else -1 (the enciphered form is then
// taken apart by its CRC and padding).
int SecureRead(Native& native, uint8_t command, const uint8_t* header, size_t header_n, int mode,
               long expected, uint8_t* out, size_t out_size, size_t* out_n);

// A plain command whose answer comes as one record per frame, the frames as `rule` says: on status
// 0 (and a sound CMAC in an EV1 session) each record goes to out behind a byte holding its length.
// At most out_size bytes, else RESULT_BAD_RESPONSE; nothing is written otherwise.
int ReadFramedRecords(Native& native, uint8_t command, ChainRule rule, uint8_t* out, size_t out_size,
                      size_t* out_n);

}  // namespace vorlex::desfire
